# barterquill-host runs itself again with libfaketime put in or taken out of LD_PRELOAD; any
# other library preloaded by whoever started it stays preloaded in the process run again.
# A probe library counts the processes it was loaded into: the first and the one run again.
#
# -DTOOL=<barterquill-host> -DPROBE=<probe library> -DFAKETIME=<libfaketime> -DSCRATCH=<folder>
# -DREAL_CLOCK=<scenario without a clock> -DSET_CLOCK=<scenario that sets it>
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(ENV{BARTERQUILL_PROBE_FILE} "${SCRATCH}/probe.txt")

set(failures "")
function(run_case name preload scenario)
  file(REMOVE "${SCRATCH}/probe.txt")
  set(ENV{LD_PRELOAD} "${preload}")
  execute_process(COMMAND "${TOOL}" --host-dir "${SCRATCH}/${name}" "${scenario}" OUTPUT_QUIET
                  ERROR_VARIABLE stderr RESULT_VARIABLE status)
  set(loads "")
  if(EXISTS "${SCRATCH}/probe.txt")
    file(STRINGS "${SCRATCH}/probe.txt" loads)
  endif()
  list(LENGTH loads count)
  if(NOT status EQUAL 0 OR NOT count EQUAL 2)
    set(failures
        "${failures}\n- ${name}: exit ${status}, probe loaded ${count} times, not 2\n${stderr}"
        PARENT_SCOPE)
  endif()
endfunction()

# Started under libfaketime with the probe before it: run again without libfaketime, with the
# probe.
file(WRITE "${SCRATCH}/frozen.clock" "2023-11-14 22:13:20\n")
set(ENV{FAKETIME_TIMESTAMP_FILE} "${SCRATCH}/frozen.clock")
run_case(real-clock "${PROBE}:${FAKETIME}" "${REAL_CLOCK}")
unset(ENV{FAKETIME_TIMESTAMP_FILE})
# A scenario that sets the clock: run again under libfaketime, the probe beside it.
run_case(set-clock "${PROBE}" "${SET_CLOCK}")

if(failures)
  message(FATAL_ERROR "preloaded libraries not kept:${failures}")
endif()
