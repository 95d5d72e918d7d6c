# The files of libkvr_core, relative to this folder, one per line in sorted
# order: public headers, then the sources with their private headers. The
# library's CMakeLists.txt and the fuzz projects read these lists.
set(KVR_CORE_PUBLIC
    include/kvr_core/analog_data.h
    include/kvr_core/data_model.h
    include/kvr_core/data_model_node.h
    include/kvr_core/device.h
    include/kvr_core/device_hold.h
    include/kvr_core/device_pair_hold.h
    include/kvr_core/kvr_core_global.h
    include/kvr_core/log_level.h
    include/kvr_core/logger.h
    include/kvr_core/selection_data_model.h
    include/kvr_core/selection_list.h
    include/kvr_core/setting_entry.h
    include/kvr_core/thread_sanitizer.h
)
set(KVR_CORE_SOURCES
    src/analog_data.cpp
    src/data_model.cpp
    src/data_model_node.cpp
    src/device.cpp
    src/device_hold.cpp
    src/device_pair_hold.cpp
    src/logger.cpp
    src/selection_data_model.cpp
    src/selection_list.cpp
    src/setting_entry.cpp
)
