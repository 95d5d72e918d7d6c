# The fuzz targets of the project library's readers; each run stops after
# 20000 inputs or 30 s (less for the slower targets: the result transfer,
# whose inputs each take a loopback exchange of some requests, and the object
# tree; the project file, the sync answers and the result sync, whose inputs
# each open a project; the Modbus reply, the configuration publication and the
# debug dispatch, whose inputs each take a loopback exchange with a fresh
# client), whichever comes first.
kvr_add_fuzz_targets(kvrd
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz" DIR_VARIABLE KVRD_DIR
    TARGETS recording_json devices_model points_model script_analysis http_request debug_frame
            result_transfer main_model
            modbus_reply point_publication debug_dispatch
            project_file sync_answers result_sync
    RUNS 20000 MAX_TIME 30 TEST_TIMEOUT 120 EXTRA_ARGS -timeout=10 -rss_limit_mb=2048
    MAX_TIMES result_transfer=10 main_model=8
              modbus_reply=3 point_publication=3 debug_dispatch=3
              project_file=2 sync_answers=3 result_sync=3)
