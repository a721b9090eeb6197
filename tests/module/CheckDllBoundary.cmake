# The DLL's boundary as Windows sees it, read from its export and import tables:
#   cmake -DOBJDUMP=<objdump> -DDLL=<file> -DEXPORTS=<a,b> -DIMPORTS=<x.dll,y.dll> -P <this file>
# Fails unless every name in EXPORTS is exported exactly so (no decoration), and every DLL the
# file imports is in IMPORTS or is a DLL that every Windows machine has. A runtime DLL of the
# compiler (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) would not be there.
cmake_minimum_required(VERSION 3.25)

foreach(required OBJDUMP DLL)
  if(NOT ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()

# Commas, not semicolons, between names: a CTest command line splits at semicolons.
string(REPLACE "," ";" EXPORTS "${EXPORTS}")
string(REPLACE "," ";" IMPORTS "${IMPORTS}")
set(system_dlls
    kernel32.dll
    msvcrt.dll
    ucrtbase.dll
    ntdll.dll
    user32.dll
    advapi32.dll
    shell32.dll
    ole32.dll
    bcrypt.dll
    ws2_32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${errors}")
endif()

# Export names are the lines "\t[   2] getPlugin" of the name pointer table.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table_at)
set(exported "")
if(table_at GREATER_EQUAL 0)
  string(SUBSTRING "${dump}" ${table_at} -1 table)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" rows "${table}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${row}")
    list(APPEND exported "${name}")
  endforeach()
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_rows "${dump}")
set(imported "")
foreach(row IN LISTS import_rows)
  string(REGEX REPLACE "^DLL Name: " "" name "${row}")
  list(APPEND imported "${name}")
endforeach()

set(problems "")
foreach(name IN LISTS EXPORTS)
  if(NOT name IN_LIST exported)
    string(APPEND problems "\n  does not export `${name}` by that name")
  endif()
endforeach()
string(TOLOWER "${IMPORTS}" allowed)
list(APPEND allowed ${system_dlls})
foreach(dll IN LISTS imported)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST allowed AND NOT lower MATCHES "^api-ms-win-")
    string(APPEND problems "\n  imports ${dll}, which is neither allowed nor a Windows DLL")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${DLL}:${problems}\nexports: ${exported}\nimports: ${imported}")
endif()
message(STATUS "${DLL}: exports ${exported}; imports ${imported}")
