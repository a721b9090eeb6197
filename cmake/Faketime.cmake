# libfaketime (Debian package `libfaketime`), which sets the clock of Linux processes that load
# the module: the tests and barterquill-host. Windows builds set the module's clock by import
# redirection in host/control instead and need none of this.
if(NOT WIN32)
  find_library(P_FAKETIME_LIBRARY NAMES libfaketime.so.1 faketime PATH_SUFFIXES faketime
               DOC "libfaketime, which sets the clock the module reads")
  if(NOT P_FAKETIME_LIBRARY AND BUILD_TESTING)
    message(FATAL_ERROR "libfaketime not found (Debian package libfaketime); the tests need "
                        "it. Name it with -DP_FAKETIME_LIBRARY=/path/to/libfaketime.so.1")
  elseif(NOT P_FAKETIME_LIBRARY)
    # barterquill-host still replays scenarios that leave the clock alone, and names the
    # missing library when one sets it.
    message(STATUS "libfaketime not found: barterquill-host cannot set the clock")
  endif()
endif()

# faketime_environment(<out> <timestamp file>): the environment (NAME=value list) of a process
# whose clock follows <timestamp file>, reread on every clock call; the monotonic clock stays
# real so waits and timeouts behave.
function(faketime_environment out timestamp_file)
  set(${out} "LD_PRELOAD=${P_FAKETIME_LIBRARY}" "FAKETIME_TIMESTAMP_FILE=${timestamp_file}"
             "FAKETIME_NO_CACHE=1" "FAKETIME_DONT_FAKE_MONOTONIC=1" "TZ=UTC" PARENT_SCOPE)
endfunction()
