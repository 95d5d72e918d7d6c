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

# Fuzz targets of the WAV reader and the sidecar, built with clang and
# libFuzzer in a project of their own and run for a bounded number of inputs.
# Only where clang 14 links -fsanitize=fuzzer, and not in ThreadSanitizer builds.
find_program(KVR_CLANGXX_14 clang++-14)
set(KVR_FUZZ OFF)
if(KVR_CLANGXX_14 AND NOT KVR_TSAN)
  set(probe "${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe.cpp")
  file(WRITE "${probe}"
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND "${KVR_CLANGXX_14}" -fsanitize=fuzzer,address "${probe}"
                          -o "${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe"
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(KVR_FUZZ ON)
  endif()
endif()

if(KVR_FUZZ)
  include(ExternalProject)
  set(fuzz_bin "${CMAKE_CURRENT_BINARY_DIR}/fuzz")
  set(fuzz_args -DCMAKE_CXX_COMPILER=${KVR_CLANGXX_14} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                -DKVR_HW_DIR=${CMAKE_CURRENT_SOURCE_DIR}/..)
  if(KVR_CCACHE)
    list(APPEND fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${KVR_CCACHE})
  endif()
  ExternalProject_Add(kvr_hw_fuzz
      SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz"
      BINARY_DIR "${fuzz_bin}"
      CMAKE_ARGS ${fuzz_args}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS "${fuzz_bin}/fuzz_wav_reader" "${fuzz_bin}/fuzz_sidecar"
                       "${fuzz_bin}/fuzz_krec_reader" "${fuzz_bin}/fuzz_mera_reader")
  foreach(target wav_reader sidecar krec_reader mera_reader)
    string(REPLACE "_reader" "" seeds ${target})
    # libFuzzer adds what it finds to the first folder: a scratch one, so the
    # committed seeds stay as they are.
    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus_${target}")
    file(MAKE_DIRECTORY "${scratch}")
    add_test(NAME kvr_hw_fuzz_${target}
             COMMAND "${fuzz_bin}/fuzz_${target}" -runs=20000 -max_len=4096 -seed=1 -max_total_time=120
                     "${scratch}" "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz/corpus/${seeds}")
    set_tests_properties(kvr_hw_fuzz_${target} PROPERTIES TIMEOUT 240 LABELS "fuzz")
  endforeach()
endif()
