# Build flags, test, benchmark and fuzzer helpers shared by every folder.

set(VANTEL_WARNINGS -Wall;-Wextra;-Wno-unused-parameter)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${VANTEL_WARNINGS}>")

if(VANTEL_SANITIZE)
  # No vptr check: WebKitGTK's script engine calls the out-of-line
  # std::shared_ptr code instantiated in our binaries, and the check then
  # reports the engine's own objects (which it cannot suppress by type).
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VANTEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VANTEL_FUZZ needs clang (configure with CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()

get_filename_component(VANTEL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(VANTEL_XVFB_SESSION bash ${VANTEL_SOURCE_ROOT}/scripts/xvfb-session)
set(VANTEL_LSAN_GUI_SUPP ${CMAKE_CURRENT_LIST_DIR}/lsan-gui.supp)

if(VANTEL_TESTS AND NOT VANTEL_FUZZ)
  find_package(GTest REQUIRED)
endif()

# One factor scales every test wait (testtime.h reads it from the environment,
# which vantel_test sets) and every CTest time limit. Sanitized code runs a few
# times slower; a machine busy with other builds slows everything further.
# Limits only end a hung run, so they may be generous. A whole number.
if(DEFINED ENV{VANTEL_TEST_TIME_FACTOR} AND NOT "$ENV{VANTEL_TEST_TIME_FACTOR}" STREQUAL "")
  set(_vantel_time_factor "$ENV{VANTEL_TEST_TIME_FACTOR}")
elseif(VANTEL_SANITIZE)
  set(_vantel_time_factor 4)
else()
  set(_vantel_time_factor 1)
endif()
set(VANTEL_TEST_TIME_FACTOR ${_vantel_time_factor} CACHE STRING
    "Multiplies every test wait and CTest time limit (a whole number, at least 1)")
if(NOT VANTEL_TEST_TIME_FACTOR MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VANTEL_TEST_TIME_FACTOR must be a whole number >= 1, not '${VANTEL_TEST_TIME_FACTOR}'")
endif()
set(VANTEL_TEST_TIME_INCLUDE ${VANTEL_SOURCE_ROOT}/platform/core/testsupport/include)

# vantel_test(<name> SOURCES ... [LIBS ...] [INCLUDES dir ...] [LABELS ...]
#             [TIMEOUT s] [GUI] [OWN_DISPLAY] [WEBVIEW] [ENV VAR=value ...]
#             [PARTS <suffix> <filter> ...] [SCREENS <suffix> <WxH> <filter> ...]
#             [WINDOW_MANAGERS <wm> <filter> ...])
# One GoogleTest executable, run as one CTest test. GUI tests (windows under
# Xvfb) carry the LeakSanitizer suppressions for GTK, fontconfig and WebKitGTK.
# OWN_DISPLAY runs the test under an X server of its own (tests that inject
# input or read pixels back must not share the display with parallel tests).
# TIMEOUT is the limit at time factor 1 (VANTEL_TEST_TIME_FACTOR multiplies it).
# WEBVIEW lets WebKitGTK run without its sandbox, which cannot start as root
# or inside the CI container; such tests load local pages only.
# PARTS runs the tests a GoogleTest filter selects as a CTest test of their own,
# <name>_<suffix>, beside <name> with the rest, so that CTest can run a slow
# fixture in parallel with the others (each test keeps its own work folder).
# SCREENS (OWN_DISPLAY only) runs the tests a filter selects once more, as
# <name>_<suffix>, on an X server of its own whose screen is WxH pixels. They
# share their work folders with <name>, so CTest runs these one at a time.
# WINDOW_MANAGERS (OWN_DISPLAY only) runs the tests a filter selects once more
# under a window manager (mutter, xfwm4, openbox, metacity, icewm), as <name>_<wm>, on
# an X server of its own (scripts/wm-session; the test reads VANTEL_TEST_WM);
# <wm>@<WxH> on a screen of that size, as <name>_<wm>_<WxH>.
# They share their work folders with <name> too.
function(vantel_test name)
  if(NOT VANTEL_TESTS OR VANTEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "GUI;NO_MAIN;OWN_DISPLAY;WEBVIEW" "TIMEOUT"
                        "SOURCES;LIBS;INCLUDES;LABELS;ENV;PARTS;SCREENS;WINDOW_MANAGERS" ${ARGN})
  if(T_OWN_DISPLAY OR T_WEBVIEW)
    set(T_GUI ON)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${VANTEL_TEST_TIME_INCLUDE})
  if(T_INCLUDES)
    target_include_directories(${name} PRIVATE ${T_INCLUDES})
  endif()
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    VANTEL_SOURCE_DIR="${VANTEL_SOURCE_ROOT}"
    VANTEL_TEST_WORKDIR="${CMAKE_CURRENT_BINARY_DIR}/${name}.work")
  if(T_OWN_DISPLAY)
    set(command ${VANTEL_XVFB_SESSION} -s "-screen 0 1280x1024x24 -nolisten tcp"
                $<TARGET_FILE:${name}>)
  else()
    set(command $<TARGET_FILE:${name}>)
  endif()
  set(tests ${name})
  set(rest "")
  while(T_PARTS)
    list(POP_FRONT T_PARTS suffix filter)
    add_test(NAME ${name}_${suffix} COMMAND ${command} --gtest_filter=${filter}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND tests ${name}_${suffix})
    string(APPEND rest ":${filter}")
  endwhile()
  if(rest)
    string(SUBSTRING "${rest}" 1 -1 rest)
    add_test(NAME ${name} COMMAND ${command} --gtest_filter=-${rest}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(screen_tests ${name})
  if(T_SCREENS)
    if(NOT T_OWN_DISPLAY)
      message(FATAL_ERROR "vantel_test(${name}): SCREENS needs OWN_DISPLAY")
    endif()
    while(T_SCREENS)
      list(POP_FRONT T_SCREENS suffix screen filter)
      add_test(NAME ${name}_${suffix}
               COMMAND ${VANTEL_XVFB_SESSION} -s "-screen 0 ${screen}x24 -nolisten tcp"
                       $<TARGET_FILE:${name}> --gtest_filter=${filter}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      list(APPEND tests ${name}_${suffix})
      list(APPEND screen_tests ${name}_${suffix})
    endwhile()
  endif()
  if(T_WINDOW_MANAGERS)
    if(NOT T_OWN_DISPLAY)
      message(FATAL_ERROR "vantel_test(${name}): WINDOW_MANAGERS needs OWN_DISPLAY")
    endif()
    while(T_WINDOW_MANAGERS)
      list(POP_FRONT T_WINDOW_MANAGERS wm filter)
      # <wm>@<WxH> runs on a screen of that size, as <name>_<wm>_<WxH>.
      set(screen 1280x1024)
      set(suffix ${wm})
      if(wm MATCHES "^([^@]+)@([0-9]+x[0-9]+)$")
        set(wm ${CMAKE_MATCH_1})
        set(screen ${CMAKE_MATCH_2})
        set(suffix ${wm}_${screen})
      endif()
      add_test(NAME ${name}_${suffix}
               COMMAND ${VANTEL_XVFB_SESSION} -s "-screen 0 ${screen}x24 -nolisten tcp"
                       bash ${VANTEL_SOURCE_ROOT}/scripts/wm-session ${wm}
                       $<TARGET_FILE:${name}> --gtest_filter=${filter}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      list(APPEND tests ${name}_${suffix})
      list(APPEND screen_tests ${name}_${suffix})
    endwhile()
  endif()
  list(LENGTH screen_tests runs)
  if(runs GREATER 1)
    set_tests_properties(${screen_tests} PROPERTIES RESOURCE_LOCK ${name}.work)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VANTEL_TEST_TIME_FACTOR}")
  set(env SDL_AUDIODRIVER=dummy VANTEL_TEST_TIME_FACTOR=${VANTEL_TEST_TIME_FACTOR} ${T_ENV})
  if(T_GUI)
    list(APPEND env "LSAN_OPTIONS=suppressions=${VANTEL_LSAN_GUI_SUPP}:print_suppressions=0")
  endif()
  if(T_WEBVIEW)
    list(APPEND env WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1)
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
                       ENVIRONMENT "${env}")
endfunction()

# vantel_fuzzer(<name> SOURCES ... [LIBS ...] [SEEDS dir])
# Only in the clang fuzz build. Fuzzers land in <build>/fuzzers/<name>, their
# seed corpus (copied) in <build>/fuzzers/<name>.seeds.
function(vantel_fuzzer name)
  if(NOT VANTEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds)
  if(F_SEEDS)
    file(GLOB seeds ${F_SEEDS}/*)
    if(seeds)
      file(COPY ${seeds} DESTINATION ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds)
    endif()
  endif()
endfunction()

# vantel_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program.
# Built with the rest, never run by the tests.
function(vantel_bench name)
  if(NOT VANTEL_BENCH OR VANTEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  # Each benchmark keeps what it makes (recordings, card images) in a folder of its own.
  target_compile_definitions(${name} PRIVATE VANTEL_SOURCE_DIR="${VANTEL_SOURCE_ROOT}"
    VANTEL_BENCH_WORKDIR="${CMAKE_CURRENT_BINARY_DIR}/${name}.work")
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
macro(vantel_add_subdirs)
  file(GLOB _vantel_parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_part ${_vantel_parts})
    get_filename_component(_dir ${_part} DIRECTORY)
    add_subdirectory(${_dir})
  endforeach()
endmacro()

# Includes every <part>.cmake file of the current folder (folders that several
# areas share, each area bringing its own part).
macro(vantel_include_parts)
  file(GLOB _vantel_cmake_parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(_part ${_vantel_cmake_parts})
    include(${_part})
  endforeach()
endmacro()
