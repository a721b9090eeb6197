# cmake -P CheckRunTimeout.cmake: the fuzzing run's timeout leaves room for every run length
# the fuzz leg may be asked for, docs/testing.md's longer run included.
include(${CMAKE_CURRENT_LIST_DIR}/RunTimeout.cmake)
foreach(seconds 1 60 600 3600 86400)
  fuzz_run_timeout(timeout ${seconds})
  math(EXPR room "${timeout} - ${seconds}")
  if(room LESS 60)
    message(FATAL_ERROR "a fuzzing run of ${seconds} s gets a timeout of ${timeout} s")
  endif()
endforeach()
