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

# Prefix of a test command that runs it with HOME in a new empty folder.
set(KVR_FRESH_HOME "${CMAKE_CURRENT_LIST_DIR}/with-fresh-home.sh")

# kvr_add_test(NAME SOURCES a.cpp ... LIBS lib ... [TIMEOUT s] [ENV k=v ...] [FRESH_HOME]):
# one QtTest executable registered with CTest, run offscreen with a timeout;
# FRESH_HOME runs every test process with HOME in a new empty folder.
function(kvr_add_test name)
  cmake_parse_arguments(T "FRESH_HOME" "TIMEOUT;WORKING_DIRECTORY" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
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
  if(T_FRESH_HOME)
    add_test(NAME ${name} COMMAND ${KVR_FRESH_HOME} $<TARGET_FILE:${name}> WORKING_DIRECTORY "${dir}")
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${dir}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KVR_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR};${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# kvr_add_quick_tests(RUNNER target DIRECTORY dir [PREFIX p] [TIMEOUT s] [ENV k=v ...]
#                     [LABELS l ...]): one CTest per tst_*.qml file below dir (found
# again at every configure), each running the Qt Quick Test runner on that file
# alone, offscreen, with HOME in a new empty folder. A new test file needs no
# CMake edit.
function(kvr_add_quick_tests)
  cmake_parse_arguments(Q "" "RUNNER;DIRECTORY;PREFIX;TIMEOUT" "ENV;LABELS" ${ARGN})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 60)
  endif()
  if(NOT Q_PREFIX)
    set(Q_PREFIX ${Q_RUNNER})
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${Q_DIRECTORY}/tst_*.qml")
  foreach(file ${files})
    file(RELATIVE_PATH rel "${Q_DIRECTORY}" "${file}")
    string(REGEX REPLACE "\\.qml$" "" rel "${rel}")
    string(REPLACE "/" "_" rel "${rel}")
    set(test ${Q_PREFIX}_${rel})
    add_test(NAME ${test} COMMAND ${KVR_FRESH_HOME} $<TARGET_FILE:${Q_RUNNER}> -input "${file}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${Q_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KVR_TEST_SOURCE_DIR=${Q_DIRECTORY};${Q_ENV}")
    if(Q_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${Q_LABELS}")
    endif()
  endforeach()
endfunction()

# kvr_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program, built, not run by CTest.
function(kvr_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
  kvr_target_defaults(${name})
endfunction()

