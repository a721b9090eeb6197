# Runs barterquill-host on one scenario and checks what it did: exit status, standard output,
# the trade files in the host folder, and a line of standard error.
#
#   cmake -DTOOL=... -DSCENARIO=name.json -DWORKDIR=... -DSCRATCH=... -DEXPECT_EXIT=n
#         [-DEXPECT_STDOUT=file] [-DEXPECT_FILES=dir] [-DEXPECT_STDERR=file] [-DMODULE=path]
#         [-DHOST_DIR=given|temporary|empty] [-DWINDOWS_TEXT=ON] [-DEMULATOR=wine64]
#         [-DBEFORE=earlier.json]
#         [-DINHERITED_CLOCK=text -DFAKETIME=lib] -P RunReplay.cmake
#
# SCENARIO is named relative to WORKDIR, so messages carry the bare file name. Without
# EXPECT_STDOUT standard output must be empty; without EXPECT_FILES no trade file may be
# written. EXPECT_STDERR holds the start of a line that standard error must contain. When the
# expected status is 1 or 2, the host folder must not even be made. WINDOWS_TEXT: the tool is a
# Windows program, whose trade files end their lines in CR LF. Under an EMULATOR (Wine) it gets
# paths on drive Z:. On Windows nothing is preloaded: the tool sets the module's clock itself. BEFORE names a scenario
# (beside SCENARIO) that the tool replays first, into a host folder of its own, whatever it
# gives. HOST_DIR=empty gives `--host-dir=` and runs the tool in a folder of its own, which must
# stay empty. INHERITED_CLOCK starts the tool under libfaketime (FAKETIME), with a timestamp file
# shared with that earlier run that holds the text, as a caller's wrapper would. Unless the tool
# is a Windows program (whose temporary folder is found otherwise), its temporary folder is one
# of the run's own, and the tool must leave nothing there but a host folder it was asked to make.
cmake_minimum_required(VERSION 3.25)

foreach(required TOOL SCENARIO WORKDIR SCRATCH EXPECT_EXIT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "RunReplay.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT DEFINED HOST_DIR)
  set(HOST_DIR given)
endif()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(host "${SCRATCH}/host")

if(NOT WINDOWS_TEXT)
  set(temporary "${SCRATCH}/temporary")
  file(MAKE_DIRECTORY "${temporary}")
  set(ENV{TMPDIR} "${temporary}")
endif()

set(path_prefix "")
if(EMULATOR)
  set(path_prefix "Z:")
endif()

if(DEFINED INHERITED_CLOCK)
  set(clock "${SCRATCH}/shared.clock")
  file(WRITE "${clock}" "${INHERITED_CLOCK}\n")
  set(ENV{LD_PRELOAD} "${FAKETIME}")
  set(ENV{FAKETIME_TIMESTAMP_FILE} "${clock}")
  set(ENV{FAKETIME_NO_CACHE} 1)
  set(ENV{TZ} UTC)
endif()

if(DEFINED BEFORE)
  execute_process(COMMAND ${EMULATOR} "${TOOL}" --host-dir "${path_prefix}${SCRATCH}/before"
                          "${BEFORE}" WORKING_DIRECTORY "${WORKDIR}" OUTPUT_QUIET ERROR_QUIET)
endif()

set(command ${EMULATOR} "${TOOL}")
if(DEFINED MODULE)
  list(APPEND command --module "${path_prefix}${MODULE}")
endif()
set(run_in "${WORKDIR}")
if(HOST_DIR STREQUAL "given")
  list(APPEND command --host-dir "${path_prefix}${host}" "${SCENARIO}")
elseif(HOST_DIR STREQUAL "empty")
  set(run_in "${SCRATCH}/current")
  file(MAKE_DIRECTORY "${run_in}")
  list(APPEND command --host-dir= "${path_prefix}${WORKDIR}/${SCENARIO}")
else()
  list(APPEND command "${SCENARIO}")
endif()

execute_process(
  COMMAND ${command}
  WORKING_DIRECTORY "${run_in}"
  OUTPUT_FILE "${SCRATCH}/stdout.txt"
  ERROR_VARIABLE stderr
  RESULT_VARIABLE status)

set(failures "")
macro(fail text)
  string(APPEND failures "\n- ${text}")
endmacro()

if(NOT status STREQUAL EXPECT_EXIT)
  fail("exit status ${status}, expected ${EXPECT_EXIT}")
endif()

if(HOST_DIR STREQUAL "empty")
  file(GLOB made "${run_in}/*")
  if(made)
    fail("the tool made [${made}] in the folder it ran in")
  endif()
endif()

if(HOST_DIR STREQUAL "temporary")
  if(stderr MATCHES "barterquill-host: host folder: ([^\n]*)")
    set(host "${CMAKE_MATCH_1}")
    if(EMULATOR)
      string(REGEX REPLACE "^[Zz]:" "" host "${host}")
      string(REPLACE "\\" "/" host "${host}")
    endif()
  else()
    fail("standard error names no host folder")
  endif()
endif()

if(DEFINED temporary)
  file(GLOB left "${temporary}/*")
  if(HOST_DIR STREQUAL "temporary")
    list(REMOVE_ITEM left "${host}")
  endif()
  if(left)
    fail("left in the temporary folder: [${left}]")
  endif()
endif()

if(DEFINED EXPECT_STDERR)
  # The expected line's start, literally, except that "{}" stands for any text (a path).
  file(READ "${EXPECT_STDERR}" expected_line)
  string(REGEX REPLACE "\r?\n.*" "" expected_line "${expected_line}")
  string(REGEX REPLACE "([][\\.*+?^$()|])" "\\\\\\1" pattern "${expected_line}")
  string(REPLACE "{}" ".*" pattern "${pattern}")
  # Semicolons would split the list of lines: both sides spell them out.
  string(REPLACE ";" "<semicolon>" pattern "${pattern}")
  string(REPLACE "\r" "" stderr_lines "${stderr}")
  string(REPLACE ";" "<semicolon>" stderr_lines "${stderr_lines}")
  string(REPLACE "\n" ";" stderr_lines "${stderr_lines}")
  set(found FALSE)
  foreach(line IN LISTS stderr_lines)
    if(line MATCHES "^${pattern}")
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    fail("standard error has no line starting with:\n  ${expected_line}")
  endif()
endif()

function(same_bytes actual expected label)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${actual}" "${expected}"
                  RESULT_VARIABLE different OUTPUT_QUIET ERROR_QUIET)
  if(different)
    find_program(diff_program diff)
    if(diff_program)
      execute_process(COMMAND ${diff_program} -u "${expected}" "${actual}" OUTPUT_VARIABLE shown)
    else()
      file(READ "${expected}" expected_text)
      file(READ "${actual}" actual_text)
      set(shown "--- expected:\n${expected_text}--- actual:\n${actual_text}")
    endif()
    set(failures "${failures}\n- ${label} differs:\n${shown}" PARENT_SCOPE)
  endif()
endfunction()

if(DEFINED EXPECT_STDOUT)
  same_bytes("${SCRATCH}/stdout.txt" "${EXPECT_STDOUT}" "standard output")
else()
  file(SIZE "${SCRATCH}/stdout.txt" stdout_size)
  if(NOT stdout_size EQUAL 0)
    file(READ "${SCRATCH}/stdout.txt" stdout_text)
    fail("standard output should be empty, holds:\n${stdout_text}")
  endif()
endif()

if(EXPECT_EXIT EQUAL 1 OR EXPECT_EXIT EQUAL 2)
  if(EXISTS "${host}")
    fail("the host folder ${host} was made, though nothing may be written")
  endif()
endif()

set(data "${host}/data/Barterquill")
set(actual_files "")
if(IS_DIRECTORY "${data}")
  file(GLOB actual_files RELATIVE "${data}" "${data}/*")
endif()
set(expected_files "")
if(DEFINED EXPECT_FILES)
  file(GLOB expected_files RELATIVE "${EXPECT_FILES}" "${EXPECT_FILES}/*")
endif()
list(SORT actual_files)
list(SORT expected_files)
if(NOT actual_files STREQUAL expected_files)
  fail("trade files [${actual_files}], expected [${expected_files}]")
else()
  foreach(name IN LISTS expected_files)
    set(expected "${EXPECT_FILES}/${name}")
    if(WINDOWS_TEXT)
      # Windows text mode: every line ends in CR LF.
      file(READ "${expected}" text)
      string(REPLACE "\n" "\r\n" text "${text}")
      set(expected "${SCRATCH}/expected-${name}")
      file(WRITE "${expected}" "${text}")
    endif()
    same_bytes("${data}/${name}" "${expected}" "trade file ${name}")
  endforeach()
endif()

if(HOST_DIR STREQUAL "temporary" AND IS_DIRECTORY "${host}")
  file(REMOVE_RECURSE "${host}")
endif()

if(failures)
  message(FATAL_ERROR "barterquill-host ${SCENARIO}:${failures}\n--- standard error:\n${stderr}")
endif()
