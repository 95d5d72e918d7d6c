# Helpers of the recording tests.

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
