# Common build settings, dependencies and helpers of the project.
include(CTest)

find_program(KVR_CCACHE ccache)
if(KVR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${KVR_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${KVR_CCACHE}")
endif()

if(KVR_SANITIZE AND KVR_TSAN)
  message(FATAL_ERROR "KVR_SANITIZE and KVR_TSAN exclude each other")
endif()
if(KVR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KVR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Our own code is warning-clean; Qt's headers are system headers.
set(KVR_WARNINGS -Wall -Wextra)
if(KVR_WERROR)
  list(APPEND KVR_WARNINGS -Werror)
endif()

set(KVR_QT_COMPONENTS Core Gui Qml Quick QuickControls2 Sql Xml Network WebSockets
    HttpServer SerialBus Multimedia Concurrent Core5Compat OpenGL Test QuickTest LinguistTools)
find_package(Qt6 6.4 REQUIRED COMPONENTS ${KVR_QT_COMPONENTS})

find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
find_library(FFTW3_THREADS_LIB fftw3_threads REQUIRED)
add_library(kvr_fftw INTERFACE)
target_link_libraries(kvr_fftw INTERFACE ${FFTW3_THREADS_LIB} PkgConfig::FFTW3)

find_path(ZITA_RESAMPLER_INCLUDE_DIR zita-resampler/resampler.h REQUIRED)
find_library(ZITA_RESAMPLER_LIB zita-resampler REQUIRED)
add_library(kvr_zita INTERFACE)
target_include_directories(kvr_zita SYSTEM INTERFACE ${ZITA_RESAMPLER_INCLUDE_DIR})
target_link_libraries(kvr_zita INTERFACE ${ZITA_RESAMPLER_LIB})

if(KVR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# kvr_add_library(NAME [PRIVATE_QT comps] SOURCES ...): a shared library of the
# project with public headers in include/ and private ones beside the sources.
function(kvr_target_defaults target)
  target_compile_options(${target} PRIVATE ${KVR_WARNINGS})
endfunction()

# kvr_add_test(NAME SOURCES a.cpp ... LIBS lib ... [TIMEOUT s] [ENV k=v ...]):
# one QtTest executable registered with CTest, run offscreen with a timeout.
function(kvr_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;WORKING_DIRECTORY" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  kvr_target_defaults(${name})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(T_WORKING_DIRECTORY)
    set(dir "${T_WORKING_DIRECTORY}")
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${dir}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KVR_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR};${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# kvr_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program, built, not run by CTest.
function(kvr_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
  kvr_target_defaults(${name})
endfunction()

