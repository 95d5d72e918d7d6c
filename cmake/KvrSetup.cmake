# Common build settings, dependencies and helpers of the project.
include(CTest)

find_program(KVR_CCACHE ccache)
if(KVR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${KVR_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${KVR_CCACHE}")
endif()

# Debug information is written compressed (zlib), in objects and in what is
# linked from them: the sanitizer builds' debug information is most of their
# size, and the test programs are many; debuggers and the sanitizers' stack
# traces read the compressed sections.
add_compile_options(-gz)
add_link_options(-gz)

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

set(KVR_QT_COMPONENTS Core Gui Qml Quick QuickControls2 QuickLayouts Sql Xml Network WebSockets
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

# kvr_target_defaults(target): the project's warning options (KVR_WARNINGS) on
# one of its own targets.
function(kvr_target_defaults target)
  target_compile_options(${target} PRIVATE ${KVR_WARNINGS})
endfunction()

# Prefix of a test command that runs it with HOME in a new empty folder.
set(KVR_FRESH_HOME "${CMAKE_CURRENT_LIST_DIR}/with-fresh-home.sh")
# Runs a program from a new folder whose hw/ holds only the given plug-ins:
# ${KVR_OWN_HW} program [plug-in file ...] -- [argument ...].
set(KVR_OWN_HW "${CMAKE_CURRENT_LIST_DIR}/with-own-hw.sh")

# kvr_add_test(NAME SOURCES a.cpp ... LIBS lib ... [TIMEOUT s] [ENV k=v ...] [FRESH_HOME]
#              [WORKING_DIRECTORY d] [LABELS l ...]):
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

# The offscreen platform's screens in the UI tests: "Primary" (1920 x 1080 at
# pixel ratio 1) and, to its right, "Secondary" (1280 x 800 at pixel ratio 2).
# The platform gives geometry in logical pixels.
set(KVR_OFFSCREEN_SCREENS "${CMAKE_CURRENT_LIST_DIR}/offscreen-screens.json")

# kvr_offscreen_platform(out file): the QT_QPA_PLATFORM value that runs a test
# of this folder (run in CMAKE_CURRENT_BINARY_DIR) offscreen on the screens of
# file. Qt reads that variable as Latin-1, so a path with other letters (a
# clone in "~/Рабочая папка") names no file and the test aborts; such a path
# is given relative to the test's working folder.
function(kvr_offscreen_platform out file)
  set(path "${file}")
  if(NOT path MATCHES "^[ -~]*$")
    file(RELATIVE_PATH path "${CMAKE_CURRENT_BINARY_DIR}" "${file}")
    if(NOT path MATCHES "^[ -~]*$")
      message(WARNING "The offscreen UI tests need the sources and the build folder under one folder whose "
                      "path is ASCII below it: ${file}")
    endif()
  endif()
  set(${out} "offscreen:configfile=${path}" PARENT_SCOPE)
endfunction()

# Command prefix of a run in a real window: an X server of its own, the xcb
# platform and OpenGL on Mesa's software rasteriser.
set(KVR_XVFB "${CMAKE_CURRENT_LIST_DIR}/with-xvfb.sh")
set(KVR_XVFB_RUN ${KVR_XVFB} -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1)
# The same under openbox, a reparenting window manager (Debian's openbox).
set(KVR_OPENBOX "${CMAKE_CURRENT_LIST_DIR}/with-openbox.sh")
set(KVR_XVFB_WM_RUN ${KVR_XVFB} -s "-screen 0 1920x1080x24" ${KVR_OPENBOX}
    env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1)

# A real-window run keeps the GUI thread, Qt's render thread and the software
# rasteriser busy at once: CTest counts it as two processors, and the
# rasteriser (llvmpipe, which otherwise starts a thread per core in every run)
# gets two threads.
set(KVR_XVFB_PROCESSORS 2)
set(KVR_XVFB_ENV "LP_NUM_THREADS=2")

# kvr_quick_test_property(property value test...): one test property of each
# Quick Test file's run and of its look run (<test>_look), where it has one.
function(kvr_quick_test_property property value)
  foreach(test ${ARGN})
    set_tests_properties(${test} PROPERTIES ${property} ${value})
    if(TEST ${test}_look)
      set_tests_properties(${test}_look PROPERTIES ${property} ${value})
    endif()
  endforeach()
endfunction()

# kvr_quick_test_timeout(seconds test...): the time limit of each run.
function(kvr_quick_test_timeout seconds)
  kvr_quick_test_property(TIMEOUT ${seconds} ${ARGN})
endfunction()

# kvr_quick_test_processors(count test...): the processors CTest counts for
# each run. A file whose cases build the whole main window or explorer holds
# 1.1-1.5 GB in a sanitised build. Counted as three, at most ten of them run at
# once under `ctest -j30` (twice the cores of a 15-core, 24 GB machine), within
# its memory; thirty at once exhausted it.
function(kvr_quick_test_processors count)
  kvr_quick_test_property(PROCESSORS ${count} ${ARGN})
endfunction()

# kvr_add_quick_tests(RUNNER target DIRECTORY dir TESTS name... [XVFB_TESTS name...]
#                     [WM_TESTS name...] [PREFIX p] [TIMEOUT s] [ENV k=v ...] [LABELS l ...]): one CTest per
# test file dir/<name>.qml, each running the Qt Quick Test runner on that file
# alone, offscreen on the two named screens, with HOME in a new empty folder.
#
# Plug-ins: every run starts the runner from a folder of its own whose hw/
# holds only the plug-in targets that the file names on a line
# "// hw plug-ins: <target> ...", none without one (never the program's bin/hw/).
#
# Xvfb only: each file of XVFB_TESTS (scenes that the offscreen platform does
# not draw: custom geometry, Quick 3D) runs whole as <test>_xvfb (label
# "xvfb") under Xvfb with KVR_LOOK_CHECK=1, and not offscreen.
#
# Window manager only: each file of WM_TESTS (secondary windows as the screen
# shows them) runs whole as <test>_openbox (label "xvfb") under Xvfb with
# openbox and KVR_LOOK_CHECK=1, and not offscreen.
#
# Look check: a file with functions named test_look_* is also run as
# <test>_look (label "xvfb") under Xvfb for those functions only, with
# KVR_LOOK_CHECK=1; its PNG files go to look/ in this build folder. Such a file
# keeps its look functions in the TestCase whose "name:" comes first.
function(kvr_add_quick_tests)
  cmake_parse_arguments(Q "" "RUNNER;DIRECTORY;PREFIX;TIMEOUT" "TESTS;XVFB_TESTS;WM_TESTS;ENV;LABELS" ${ARGN})
  # A guard against a hung file, not a measure of speed: long enough for the
  # suite run at twice the machine's cores.
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 180)
  endif()
  if(NOT Q_PREFIX)
    set(Q_PREFIX ${Q_RUNNER})
  endif()
  set(look_dir "${CMAKE_CURRENT_BINARY_DIR}/look")
  foreach(name ${Q_TESTS} ${Q_XVFB_TESTS} ${Q_WM_TESTS})
    set(file "${Q_DIRECTORY}/${name}.qml")
    file(STRINGS "${file}" hw_lines REGEX "^// hw plug-ins:")
    set(plugins "")
    foreach(line ${hw_lines})
      string(REGEX REPLACE "^// hw plug-ins:[ \t]*" "" line "${line}")
      separate_arguments(targets UNIX_COMMAND "${line}")
      foreach(target ${targets})
        add_dependencies(${Q_RUNNER} ${target})
        list(APPEND plugins "$<TARGET_FILE:${target}>")
      endforeach()
    endforeach()
    set(runner_${name} ${KVR_OWN_HW} $<TARGET_FILE:${Q_RUNNER}> ${plugins} --)
  endforeach()
  kvr_offscreen_platform(offscreen "${KVR_OFFSCREEN_SCREENS}")
  foreach(name ${Q_TESTS})
    set(file "${Q_DIRECTORY}/${name}.qml")
    string(REPLACE "/" "_" rel "${name}")
    set(test ${Q_PREFIX}_${rel})
    set(env "KVR_TEST_SOURCE_DIR=${Q_DIRECTORY}" "KVR_TEST_OUTPUT_DIR=${look_dir}" ${Q_ENV})
    add_test(NAME ${test} COMMAND ${KVR_FRESH_HOME} ${runner_${name}} -input "${file}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${Q_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${offscreen};${env}")
    if(Q_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${Q_LABELS}")
    endif()

    file(STRINGS "${file}" look_lines REGEX "function[ \t]+test_look_[A-Za-z0-9_]+[ \t]*\\(")
    list(FILTER look_lines EXCLUDE REGEX "_data[ \t]*\\(")
    if(look_lines)
      file(STRINGS "${file}" case_names REGEX "^[ \t]*name:[ \t]*\"[^\"]+\"")
      list(GET case_names 0 case_name)
      string(REGEX REPLACE "^[ \t]*name:[ \t]*\"([^\"]+)\".*$" "\\1" case_name "${case_name}")
      set(functions "")
      foreach(line ${look_lines})
        string(REGEX REPLACE "^.*function[ \t]+(test_look_[A-Za-z0-9_]+).*$" "\\1" fn "${line}")
        list(APPEND functions "${case_name}::${fn}")
      endforeach()
      add_test(NAME ${test}_look
          COMMAND ${KVR_FRESH_HOME} ${KVR_XVFB_RUN} KVR_LOOK_CHECK=1
              ${runner_${name}} -input "${file}" ${functions}
          WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
      set(labels xvfb ${Q_LABELS})
      set_tests_properties(${test}_look PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${labels}"
          PROCESSORS ${KVR_XVFB_PROCESSORS} ENVIRONMENT "${env};${KVR_XVFB_ENV}")
    endif()
  endforeach()
  # Real-window runs: under a bare X server, and under a window manager.
  foreach(kind xvfb openbox)
    if(kind STREQUAL "xvfb")
      set(names ${Q_XVFB_TESTS})
      set(server ${KVR_XVFB_RUN})
    else()
      set(names ${Q_WM_TESTS})
      set(server ${KVR_XVFB_WM_RUN})
    endif()
    foreach(name ${names})
      string(REPLACE "/" "_" rel "${name}")
      set(test ${Q_PREFIX}_${rel}_${kind})
      add_test(NAME ${test}
          COMMAND ${KVR_FRESH_HOME} ${server} KVR_LOOK_CHECK=1
              ${runner_${name}} -input "${Q_DIRECTORY}/${name}.qml"
          WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
      set(labels xvfb ${Q_LABELS})
      set_tests_properties(${test} PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${labels}"
          PROCESSORS ${KVR_XVFB_PROCESSORS}
          ENVIRONMENT "KVR_TEST_SOURCE_DIR=${Q_DIRECTORY};KVR_TEST_OUTPUT_DIR=${look_dir};${KVR_XVFB_ENV};${Q_ENV}")
    endforeach()
  endforeach()
endfunction()

# kvr_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program, built, not run by CTest.
function(kvr_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
  kvr_target_defaults(${name})
endfunction()


# The variables of a user's Qt set-up that change the screens' scale, the
# fonts' resolution, the scene graph's renderer and render loop or the log's
# rules and line form. Each test runs without them unless it sets one: the UI
# tests measure windows on the screens they describe, and a desktop's
# QT_SCALE_FACTOR=1.5 moved and resized what they measure; the look tests read
# OpenGL frames on Xvfb, which has no Vulkan, and the software renderer draws
# no such frames; the program's runs count on the render loop it picks for
# the renderer; the log tests read lines in Qt's default form and count on
# the program's own default rules, which rules read from the environment at
# start-up outrank.
set(KVR_TEST_CLEARED_ENV QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING
    QT_AUTO_SCREEN_SCALE_FACTOR QT_SCALE_FACTOR_ROUNDING_POLICY QT_FONT_DPI QT_USE_PHYSICAL_DPI
    QT_DEVICE_PIXEL_RATIO QT_QUICK_BACKEND QMLSCENE_DEVICE QSG_RHI_BACKEND QSG_RENDER_LOOP
    QT_XCB_GL_INTEGRATION QT_LOGGING_RULES QT_LOGGING_CONF QT_MESSAGE_PATTERN)

# kvr_clear_test_env(): clears KVR_TEST_CLEARED_ENV for every test of the
# current folder; called at the end of each folder that adds tests (a test's
# properties can be set only in the folder that added it).
function(kvr_clear_test_env)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} ENVIRONMENT env)
    set(cleared "")
    foreach(var IN LISTS KVR_TEST_CLEARED_ENV)
      if(NOT env MATCHES "(^|;)${var}=")
        list(APPEND cleared "${var}=unset:")
      endif()
    endforeach()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${cleared})
  endforeach()
  set_property(DIRECTORY PROPERTY KVR_TEST_ENV_CLEARED ON)
endfunction()

# kvr_check_test_env(dir): stops the configuration when a folder at or below
# dir adds tests without kvr_clear_test_env().
function(kvr_check_test_env dir)
  get_property(tests DIRECTORY "${dir}" PROPERTY TESTS)
  get_property(cleared DIRECTORY "${dir}" PROPERTY KVR_TEST_ENV_CLEARED)
  if(tests AND NOT cleared)
    message(FATAL_ERROR "${dir} adds tests but does not end with kvr_clear_test_env()")
  endif()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kvr_check_test_env("${sub}")
  endforeach()
endfunction()
