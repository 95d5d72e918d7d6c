# Fuzz targets: each library keeps a fuzz/ project of its own, built with
# clang and libFuzzer as an external project and run by CTest for a bounded
# number of inputs and time (label "fuzz"). Only where clang 14 links
# -fsanitize=fuzzer, and never in ThreadSanitizer builds.

# Sets KVR_FUZZ_WORKS in the cache once: clang 14 is there and links a probe.
function(kvr_fuzz_probe)
  if(DEFINED KVR_FUZZ_WORKS)
    return()
  endif()
  find_program(KVR_CLANGXX_14 clang++-14)
  set(works OFF)
  if(KVR_CLANGXX_14 AND NOT KVR_TSAN)
    set(probe "${CMAKE_BINARY_DIR}/fuzz_probe.cpp")
    file(WRITE "${probe}"
         "#include <cstddef>\n#include <cstdint>\n"
         "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(COMMAND "${KVR_CLANGXX_14}" -fsanitize=fuzzer,address "${probe}"
                            -o "${CMAKE_BINARY_DIR}/fuzz_probe"
                    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(works ON)
    endif()
  endif()
  set(KVR_FUZZ_WORKS ${works} CACHE INTERNAL "clang 14 links libFuzzer targets")
endfunction()

# kvr_add_fuzz_targets(<prefix>
#     SOURCE_DIR <the fuzz project>  DIR_VARIABLE <name>  (set to the library's folder)
#     TARGETS <name>...              (executables fuzz_<name>)
#     [SEEDS <name>=<folder>...]     (seed folder under corpus/; default <name>)
#     RUNS <n>  MAX_TIME <s>  TEST_TIMEOUT <s>  [EXTRA_ARGS <libFuzzer args>...]
#     [MAX_TIMES <name>=<s>...])     (a shorter time for a slow target's run)
# Adds the external project <prefix>_fuzz and one test <prefix>_fuzz_<name>
# per target. libFuzzer adds what it finds to its first folder: a scratch one
# in the build tree, so the committed seeds stay as they are.
function(kvr_add_fuzz_targets prefix)
  cmake_parse_arguments(F "" "SOURCE_DIR;DIR_VARIABLE;RUNS;MAX_TIME;TEST_TIMEOUT" "TARGETS;SEEDS;EXTRA_ARGS;MAX_TIMES"
                        ${ARGN})
  kvr_fuzz_probe()
  if(NOT KVR_FUZZ_WORKS)
    return()
  endif()
  include(ExternalProject)
  set(fuzz_bin "${CMAKE_CURRENT_BINARY_DIR}/fuzz")
  get_filename_component(library_dir "${F_SOURCE_DIR}/.." ABSOLUTE)
  set(fuzz_args -DCMAKE_CXX_COMPILER=${KVR_CLANGXX_14} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                -D${F_DIR_VARIABLE}=${library_dir})
  if(KVR_CCACHE)
    list(APPEND fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${KVR_CCACHE})
  endif()
  set(byproducts)
  foreach(target ${F_TARGETS})
    list(APPEND byproducts "${fuzz_bin}/fuzz_${target}")
  endforeach()
  ExternalProject_Add(${prefix}_fuzz
      SOURCE_DIR "${F_SOURCE_DIR}"
      BINARY_DIR "${fuzz_bin}"
      CMAKE_ARGS ${fuzz_args}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${byproducts})
  foreach(target ${F_TARGETS})
    set(seeds ${target})
    foreach(pair ${F_SEEDS})
      if(pair MATCHES "^${target}=(.+)$")
        set(seeds ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(max_time ${F_MAX_TIME})
    foreach(pair ${F_MAX_TIMES})
      if(pair MATCHES "^${target}=(.+)$")
        set(max_time ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus_${target}")
    file(MAKE_DIRECTORY "${scratch}")
    add_test(NAME ${prefix}_fuzz_${target}
             COMMAND "${fuzz_bin}/fuzz_${target}" -runs=${F_RUNS} -max_len=4096 -seed=1
                     -max_total_time=${max_time} ${F_EXTRA_ARGS}
                     "${scratch}" "${F_SOURCE_DIR}/corpus/${seeds}")
    set_tests_properties(${prefix}_fuzz_${target} PROPERTIES TIMEOUT ${F_TEST_TIMEOUT} LABELS "fuzz")
  endforeach()
endfunction()
