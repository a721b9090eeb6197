# add_project_test(<name> SRCS ... [DEPS ...] [CLOCK]): a GoogleTest program registered as the
# CTest case <name>. CLOCK marks a test that sets the module's clock (tests/support/TestClock.h):
# on Linux it runs under libfaketime, driven by a timestamp file of its own; on Windows the host
# redirects the module's clock itself and the test needs nothing more.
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
  add_test(NAME wine.start COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh start)
  add_test(NAME wine.stop COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh stop)
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${P_WINE_ENV}")
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${P_WINE_ENV}")
endif()

# The path a test program is given for a file of the build: under Wine, the Linux root is drive
# Z:, which does not hang on the test's current drive.
function(project_test_path out path)
  if(P_WINE)
    set(${out} "Z:${path}" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

function(add_project_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CLOCK" "" "SRCS;DEPS")
  string(REPLACE "." "_" target "test_${name}")
  add_executable(${target} ${arg_SRCS})
  target_link_libraries(${target} PRIVATE ${arg_DEPS} GTest::gtest GTest::gtest_main)
  project_warnings(${target})
  add_test(NAME ${name} COMMAND ${target})
  set(clock "")
  if(arg_CLOCK)
    set(clock CLOCK)
  endif()
  project_test_environment(${name} ${clock})
endfunction()

# project_test_environment(<name> [CLOCK]): the environment of the registered test <name>: its
# scratch folder, with CLOCK on Linux the libfaketime clock, under Wine the prefix.
function(project_test_environment name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CLOCK" "" "")
  project_test_path(scratch "${CMAKE_BINARY_DIR}/scratch/${name}")
  set(env "TEST_SCRATCH=${scratch}")
  if(arg_CLOCK)
    if(NOT WIN32)
      faketime_environment(clock_env "${CMAKE_BINARY_DIR}/scratch/${name}.clock")
      list(APPEND env ${clock_env})
    endif()
    set_property(TEST ${name} APPEND PROPERTY LABELS clock)
  endif()
  if(P_WINE)
    list(APPEND env ${P_WINE_ENV})
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wine)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
endfunction()
