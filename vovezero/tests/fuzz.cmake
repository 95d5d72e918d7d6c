# The fuzz target of the float fast path's chunk walk, built with clang and
# libFuzzer in a project of its own and run for a bounded number of inputs.
# Only where clang 14 links -fsanitize=fuzzer, and not in ThreadSanitizer builds.
find_program(KVR_CLANGXX_14 clang++-14)
set(VOVEZERO_FUZZ OFF)
if(KVR_CLANGXX_14 AND NOT KVR_TSAN)
  set(probe "${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe.cpp")
  file(WRITE "${probe}"
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND "${KVR_CLANGXX_14}" -fsanitize=fuzzer,address "${probe}"
                          -o "${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe"
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(VOVEZERO_FUZZ ON)
  endif()
endif()

if(VOVEZERO_FUZZ)
  include(ExternalProject)
  set(fuzz_bin "${CMAKE_CURRENT_BINARY_DIR}/fuzz")
  set(fuzz_args -DCMAKE_CXX_COMPILER=${KVR_CLANGXX_14} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                -DVOVEZERO_DIR=${CMAKE_CURRENT_SOURCE_DIR}/..)
  if(KVR_CCACHE)
    list(APPEND fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${KVR_CCACHE})
  endif()
  ExternalProject_Add(vovezero_fuzz
      SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz"
      BINARY_DIR "${fuzz_bin}"
      CMAKE_ARGS ${fuzz_args}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS "${fuzz_bin}/fuzz_float_wav_layout")
  # libFuzzer adds what it finds to the first folder: a scratch one, so the
  # committed seeds stay as they are.
  set(scratch "${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus_float_wav")
  file(MAKE_DIRECTORY "${scratch}")
  add_test(NAME vovezero_fuzz_float_wav_layout
           COMMAND "${fuzz_bin}/fuzz_float_wav_layout" -runs=200000 -max_len=4096 -seed=1 -max_total_time=120
                   "${scratch}" "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz/corpus/float_wav")
  set_tests_properties(vovezero_fuzz_float_wav_layout PROPERTIES TIMEOUT 240 LABELS "fuzz")
endif()
