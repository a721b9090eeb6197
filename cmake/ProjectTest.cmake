# add_project_test(<name> SRCS ... [DEPS ...] [CLOCK] [OWN_MAIN] [ARGS ...] [FIXTURES_SETUP <f>]
#                  [LABELS ...]):
# a GoogleTest program whose cases become the CTest cases <name>.<Suite>.<Case>, labelled with the
# first part of <name> (unit, module, trades, ...) and any LABELS, for `ctest -L` and the mutation
# check (a narrower label lets a fault run fewer tests). CLOCK
# marks a test that sets the module's clock (tests/support/TestClock.h): on Linux it runs under
# libfaketime, driven by a timestamp file of its own; on Windows the host redirects the module's
# clock itself and the test needs nothing more. OWN_MAIN: the program has its own main(), which
# must list its cases (--gtest_list_tests) without ARGS; ARGS are given to every case.
include(GoogleTest)
find_package(GTest QUIET)
if(NOT GTest_FOUND AND CMAKE_CROSSCOMPILING)
  # No GoogleTest is packaged for the target: build it from Debian's sources (`googletest`).
  set(P_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources for cross-builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${P_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Not our code: a newer compiler's new warning must not stop the build.
  foreach(gtest_target gtest gtest_main gmock gmock_main)
    if(TARGET ${gtest_target})
      set_target_properties(${gtest_target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()

# Windows programs built here run under Wine (the toolchain's emulator), in a prefix of this
# build's own that the fixture `wine` prepares once for the whole run and shuts down after it.
set(P_WINE OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(P_WINE ON)
  set(P_WINEPREFIX "${CMAKE_BINARY_DIR}/wine")
  set(P_WINE_ENV "WINEPREFIX=${P_WINEPREFIX}" "WINEDEBUG=-all")
  set(P_WINE_PREFIX_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh)
  add_test(NAME wine.start COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh start)
  add_test(NAME wine.stop COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh stop)
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${P_WINE_ENV}")
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${P_WINE_ENV}")
endif()

# project_wine_test(<test>...): tests that start a Windows program of this build themselves run
# it in the build's prefix, and only once the fixture `wine` has its lasting server up: a program
# started while the fixture replaces the server loses its connection.
function(project_wine_test)
  if(P_WINE)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${P_WINE_ENV})
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine)
  endif()
endfunction()

# add_label_targets(<label> <target>...): the targets the tests labelled <label> run, built
# together by the target tests-<label>, so the tests of one label can be rebuilt alone:
#   cmake --build --preset linux --target tests-module && ctest --preset linux -L module
function(add_label_targets label)
  if(NOT TARGET tests-${label})
    add_custom_target(tests-${label})
  endif()
  add_dependencies(tests-${label} ${ARGN})
endfunction()

# The path a test program is given for a file of the build: under Wine, the Linux root is drive
# Z:, which does not hang on the test's current drive.
function(project_test_path out path)
  if(P_WINE)
    set(${out} "Z:${path}" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

# project_test_settings(<name> [CLOCK]): sets env, labels and fixtures in the caller: what every
# case of the test program <name> runs with. Its scratch folder, its area's label, with CLOCK on
# Linux the libfaketime clock, under Wine the prefix.
macro(project_test_settings name)
  cmake_parse_arguments(settings "CLOCK" "" "" ${ARGN})
  project_test_path(scratch "${CMAKE_BINARY_DIR}/scratch/${name}")
  set(env "TEST_SCRATCH=${scratch}")
  string(REGEX MATCH "^[^.]+" area "${name}")
  set(labels ${area})
  set(fixtures "")
  if(settings_CLOCK)
    if(NOT WIN32)
      faketime_environment(clock_env "${CMAKE_BINARY_DIR}/scratch/${name}.clock")
      list(APPEND env ${clock_env})
    endif()
    list(APPEND labels clock)
  endif()
  if(P_WINE)
    list(APPEND env ${P_WINE_ENV})
    list(APPEND fixtures wine)
  endif()
endmacro()

function(add_project_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CLOCK;OWN_MAIN" "FIXTURES_SETUP" "SRCS;DEPS;ARGS;LABELS")
  string(REPLACE "." "_" target "test_${name}")
  add_executable(${target} ${arg_SRCS})
  target_link_libraries(${target} PRIVATE ${arg_DEPS} GTest::gtest)
  if(NOT arg_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  project_warnings(${target})

  set(clock "")
  if(arg_CLOCK)
    set(clock CLOCK)
  endif()
  project_test_settings(${name} ${clock})
  list(APPEND labels ${arg_LABELS})
  foreach(label ${area} ${arg_LABELS})
    add_label_targets(${label} ${target})
  endforeach()

  if(P_WINE)
    # The cases are listed when CTest starts, before the fixture `wine` runs: a missing prefix
    # is made first, without the downloads a prefix made by Wine itself would ask for.
    set(prepare ${CMAKE_CURRENT_BINARY_DIR}/${target}_wine.cmake)
    file(WRITE ${prepare}
         "set(ENV{WINEPREFIX} [==[${P_WINEPREFIX}]==])\n" "set(ENV{WINEDEBUG} -all)\n"
         "execute_process(COMMAND [==[${P_WINE_PREFIX_SCRIPT}]==] prepare)\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${prepare})
  endif()

  # Listed when the tests run (PRE_TEST), so listing a Windows program needs no emulator at
  # build time.
  gtest_discover_tests(
    ${target} TEST_PREFIX "${name}." EXTRA_ARGS ${arg_ARGS} DISCOVERY_MODE PRE_TEST
                                                DISCOVERY_TIMEOUT 120 TEST_LIST ${target}_CASES)

  # The cases of one program share its scratch folder and clock file, so they never run at the
  # same time. The properties are set once the cases are known; gtest_discover_tests's own
  # PROPERTIES would split the environment's list into separate arguments.
  set(properties "RESOURCE_LOCK [==[${name}]==]")
  string(APPEND properties " ENVIRONMENT [==[${env}]==]")
  string(APPEND properties " LABELS [==[${labels}]==]")
  if(fixtures)
    string(APPEND properties " FIXTURES_REQUIRED [==[${fixtures}]==]")
  endif()
  if(arg_FIXTURES_SETUP)
    string(APPEND properties " FIXTURES_SETUP [==[${arg_FIXTURES_SETUP}]==]")
  endif()
  set(settings_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_settings.cmake)
  file(WRITE ${settings_file}
       "foreach(case IN LISTS ${target}_CASES)\n"
       "  set_tests_properties(\"\${case}\" PROPERTIES ${properties})\n" "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings_file})
endfunction()
