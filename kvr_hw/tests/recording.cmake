# Helpers of the recording tests.

# The recorder runs in the thread that delivers blocks: its tests also run
# under the thread sanitizer.
foreach(name tst_player_info_file tst_player_file tst_player_file_wav tst_recorder tst_recorder_wav tst_player)
  if(TEST kvr_hw_${name})
    set_tests_properties(kvr_hw_${name} PROPERTIES LABELS tsan)
  endif()
endforeach()

# Records until the recorder stops by itself; the WAV writer test runs it
# under a file size limit.
add_executable(kvr_hw_record_helper record_helper.cpp)
target_link_libraries(kvr_hw_record_helper PRIVATE kvr_hw)
kvr_target_defaults(kvr_hw_record_helper)
if(TARGET kvr_hw_tst_recorder_wav)
  add_dependencies(kvr_hw_tst_recorder_wav kvr_hw_record_helper)
  target_compile_definitions(kvr_hw_tst_recorder_wav PRIVATE
      KVR_RECORD_HELPER="$<TARGET_FILE:kvr_hw_record_helper>")
endif()

# Fuzz targets of the WAV reader, the sidecar and the two foreign readers.
kvr_add_fuzz_targets(kvr_hw
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz" DIR_VARIABLE KVR_HW_DIR
    TARGETS wav_reader sidecar krec_reader mera_reader model_xml
    SEEDS wav_reader=wav krec_reader=krec mera_reader=mera
    RUNS 20000 MAX_TIME 120 TEST_TIMEOUT 240
    MAX_TIMES model_xml=20)
