# The fuzz targets of the project library's readers, built with clang and
# libFuzzer in a project of their own and run for a bounded number of inputs.
# Each run stops after 20000 inputs or 30 s, whichever comes first.
# Only where clang 14 links -fsanitize=fuzzer, and not in ThreadSanitizer builds.
find_program(KVR_CLANGXX_14 clang++-14)
set(KVRD_FUZZ OFF)
if(KVR_CLANGXX_14 AND NOT KVR_TSAN)
  set(probe "${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe.cpp")
  file(WRITE "${probe}"
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND "${KVR_CLANGXX_14}" -fsanitize=fuzzer,address "${probe}"
                          -o "${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe"
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(KVRD_FUZZ ON)
  endif()
endif()

if(KVRD_FUZZ)
  include(ExternalProject)
  set(fuzz_bin "${CMAKE_CURRENT_BINARY_DIR}/fuzz")
  set(fuzz_args -DCMAKE_CXX_COMPILER=${KVR_CLANGXX_14} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                -DKVRD_DIR=${CMAKE_CURRENT_SOURCE_DIR}/..)
  if(KVR_CCACHE)
    list(APPEND fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${KVR_CCACHE})
  endif()
  set(kvrd_fuzz_targets recording_json devices_model points_model)
  set(byproducts)
  foreach(target ${kvrd_fuzz_targets})
    list(APPEND byproducts "${fuzz_bin}/fuzz_${target}")
  endforeach()
  ExternalProject_Add(kvrd_fuzz
      SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz"
      BINARY_DIR "${fuzz_bin}"
      CMAKE_ARGS ${fuzz_args}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${byproducts})
  foreach(target ${kvrd_fuzz_targets})
    # libFuzzer adds what it finds to the first folder: a scratch one, so the
    # committed seeds stay as they are.
    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus_${target}")
    file(MAKE_DIRECTORY "${scratch}")
    add_test(NAME kvrd_fuzz_${target}
             COMMAND "${fuzz_bin}/fuzz_${target}" -runs=20000 -max_len=4096 -seed=1 -max_total_time=30
                     -timeout=10 -rss_limit_mb=2048
                     "${scratch}" "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz/corpus/${target}")
    set_tests_properties(kvrd_fuzz_${target} PROPERTIES TIMEOUT 120 LABELS "fuzz")
  endforeach()
endif()
