# add_project_test(<name> SRCS ... [DEPS ...] [CLOCK]): a GoogleTest program registered as the
# CTest case <name>. CLOCK runs it under libfaketime, driven by a timestamp file of its own that
# the test rewrites to set the clock (tests/support/TestClock.h).
find_package(GTest REQUIRED)

set(P_FAKETIME_LIBRARY "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
    CACHE FILEPATH "libfaketime, which sets the clock the module reads in tests")

function(add_project_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CLOCK" "" "SRCS;DEPS")
  string(REPLACE "." "_" target "test_${name}")
  add_executable(${target} ${arg_SRCS})
  target_link_libraries(${target} PRIVATE ${arg_DEPS} GTest::gtest GTest::gtest_main)
  project_warnings(${target})
  add_test(NAME ${name} COMMAND ${target})
  set(env "TEST_SCRATCH=${CMAKE_BINARY_DIR}/scratch/${name}")
  if(arg_CLOCK)
    set(clock_file "${CMAKE_BINARY_DIR}/scratch/${name}.clock")
    list(APPEND env "P_CLOCK_FILE=${clock_file}" "FAKETIME_TIMESTAMP_FILE=${clock_file}"
         "FAKETIME_NO_CACHE=1" "FAKETIME_DONT_FAKE_MONOTONIC=1" "TZ=UTC")
    if(NOT WIN32)
      list(APPEND env "LD_PRELOAD=${P_FAKETIME_LIBRARY}")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
endfunction()
