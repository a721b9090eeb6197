# A clock file that cannot be written stops the run with a host failure that says so, and leaves
# nothing in the temporary folder: here no file may grow past 0 bytes.
#
# -DTOOL=<barterquill-host> -DSCENARIO=<scenario that sets the clock> -DSCRATCH=<folder>
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/temporary")
set(ENV{TMPDIR} "${SCRATCH}/temporary")
# Ignored, the signal for a file past the limit turns into a failed write.
execute_process(
  COMMAND sh -c "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"" "${TOOL}" --host-dir
          "${SCRATCH}/host" "${SCENARIO}" OUTPUT_QUIET ERROR_VARIABLE stderr RESULT_VARIABLE status)
set(failures "")
if(NOT status EQUAL 4)
  string(APPEND failures "\n- exit status ${status}, expected 4")
endif()
if(NOT stderr MATCHES "barterquill-host: cannot write the clock file ")
  string(APPEND failures "\n- standard error does not name the clock file: ${stderr}")
endif()
file(GLOB left "${SCRATCH}/temporary/*")
if(left)
  string(APPEND failures "\n- left in the temporary folder: ${left}")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
