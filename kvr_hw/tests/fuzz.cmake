# libFuzzer targets of the recording readers. libFuzzer needs clang and its own
# sanitizer runtime, so the targets are a project of their own (fuzz/), built
# with clang++-14 beside this build and run by CTest for a bounded number of
# inputs, starting from the reader fixtures.
find_program(KVR_FUZZ_CXX NAMES clang++-14)
find_program(KVR_FUZZ_CC NAMES clang-14)
file(GLOB KVR_FUZZ_RUNTIME /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
if(NOT KVR_FUZZ_CXX OR NOT KVR_FUZZ_CC OR NOT KVR_FUZZ_RUNTIME)
  message(STATUS "clang-14 with libFuzzer not found: the reader fuzz targets are not built")
  return()
endif()

include(ExternalProject)
set(KVR_FUZZ_BIN ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
ExternalProject_Add(kvr_hw_fuzz
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
  BINARY_DIR ${KVR_FUZZ_BIN}
  CMAKE_ARGS
    -DCMAKE_CXX_COMPILER=${KVR_FUZZ_CXX}
    -DCMAKE_C_COMPILER=${KVR_FUZZ_CC}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DKVR_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# kvr_fuzz_run(NAME SEEDS dir...): runs fuzz_NAME for a bounded number of
# inputs; new inputs go to a corpus folder of the build tree, never to the seeds.
set(KVR_FUZZ_RUNS 20000 CACHE STRING "Inputs each reader fuzz target runs in the tests")
function(kvr_fuzz_run name)
  cmake_parse_arguments(F "" "" "SEEDS" ${ARGN})
  set(corpus ${KVR_FUZZ_BIN}/corpus_${name})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME kvr_hw_fuzz_${name}
    COMMAND ${KVR_FUZZ_BIN}/fuzz_${name} -runs=${KVR_FUZZ_RUNS} -seed=1 -max_len=8192
            -artifact_prefix=${KVR_FUZZ_BIN}/crash_${name}_ ${corpus} ${F_SEEDS}
    WORKING_DIRECTORY ${KVR_FUZZ_BIN})
  set_tests_properties(kvr_hw_fuzz_${name} PROPERTIES TIMEOUT 300 LABELS "fuzz")
endfunction()

kvr_fuzz_run(krec SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/data/krec)
kvr_fuzz_run(mera SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/data/mera)
