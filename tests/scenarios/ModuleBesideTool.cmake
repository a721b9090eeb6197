# barterquill-host loads the module beside itself, or the one --module names, and never a file of
# the module's name in the folder it runs in, where anyone may have left one. A copy of the tool
# runs from a folder of its own, in a current folder that holds a module of the default name.
#
#   cmake -DTOOL=... -DSDK=<the SDK library the tool needs> -DMODULE=<the plugin module>
#         -DDECOY=<a module that lacks getPlugin> -DSCENARIO=... -DSCRATCH=... [-DEMULATOR=wine64]
#         -P ModuleBesideTool.cmake
#
# Under an EMULATOR (Wine) the tool gets paths on drive Z: and names its module in Windows form.
cmake_minimum_required(VERSION 3.25)

foreach(required TOOL SDK MODULE DECOY SCENARIO SCRATCH)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "ModuleBesideTool.cmake needs -D${required}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
set(tool_folder "${SCRATCH}/tool")
set(current "${SCRATCH}/current")
set(elsewhere "${SCRATCH}/elsewhere")
file(MAKE_DIRECTORY "${tool_folder}" "${current}" "${elsewhere}")
get_filename_component(tool_name "${TOOL}" NAME)
get_filename_component(module_name "${MODULE}" NAME)
file(COPY "${TOOL}" "${SDK}" DESTINATION "${tool_folder}")

set(path_prefix "")
if(EMULATOR)
  set(path_prefix "Z:")
endif()

set(failures "")
set(run_count 0)
# Runs the copy in `current` on the scenario; `status` and `stderr` are set in the caller.
macro(run_tool)
  math(EXPR run_count "${run_count} + 1")
  execute_process(
    COMMAND ${EMULATOR} "${tool_folder}/${tool_name}" ${ARGN} --host-dir
            "${path_prefix}${SCRATCH}/host-${run_count}" "${path_prefix}${SCENARIO}"
    WORKING_DIRECTORY "${current}"
    OUTPUT_QUIET
    ERROR_VARIABLE stderr
    RESULT_VARIABLE status)
endmacro()
macro(expect what wanted_status)
  if(NOT status STREQUAL "${wanted_status}")
    string(APPEND failures "\n- ${what}: exit status ${status}, expected ${wanted_status}\n"
           "  standard error:\n${stderr}")
  endif()
endmacro()

# No module beside the tool, a working one of its name in the current folder: nothing is
# loaded, and the module looked for is named by its whole path.
file(COPY_FILE "${MODULE}" "${current}/${module_name}")
run_tool()
expect("no module beside the tool, one in the current folder" 1)
set(beside "${path_prefix}${tool_folder}/${module_name}")
if(EMULATOR)
  string(REPLACE "/" "\\" beside "${beside}")
endif()
string(FIND "${stderr}" "barterquill-host: cannot load module ${beside}" named)
if(named EQUAL -1)
  string(APPEND failures "\n- the missing module is not named by its path ${beside}:\n${stderr}")
endif()

# The module beside the tool is the one loaded: the one in the current folder would be refused.
file(COPY_FILE "${DECOY}" "${current}/${module_name}")
file(COPY_FILE "${MODULE}" "${tool_folder}/${module_name}")
run_tool()
expect("the module beside the tool, a broken one in the current folder" 0)

# --module names the one loaded, wherever it is: neither the broken one beside the tool nor the
# one in the current folder.
file(COPY_FILE "${DECOY}" "${tool_folder}/${module_name}")
file(COPY_FILE "${MODULE}" "${elsewhere}/${module_name}")
run_tool(--module "${path_prefix}${elsewhere}/${module_name}")
expect("--module naming a module elsewhere" 0)
run_tool()
expect("a broken module beside the tool" 1)
string(FIND "${stderr}" "lacks the export getPlugin" refused)
if(refused EQUAL -1)
  string(APPEND failures "\n- the broken module beside the tool was not the one refused:\n"
         "${stderr}")
endif()

if(failures)
  message(FATAL_ERROR "barterquill-host and the module it loads:${failures}")
endif()
