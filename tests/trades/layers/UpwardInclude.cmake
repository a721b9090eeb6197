# One case of the layers' test: a file with a layer's include roots compiles with one of the
# layer's own headers (the control: the roots and the compiler are right), and fails with "No
# such file" for the other layer's header once that is included too: same file, same flags, one
# line added.
#
# Run as `cmake -DCXX=... -DINCLUDES=dir;dir -DOWN=ledger/Ledger.h -DOTHER=archive/TradeArchive.h
# -DWORK=... -P UpwardInclude.cmake`.
set(include_flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

function(compile name text)
  file(WRITE ${WORK}/${name}.cpp "${text}")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${include_flags} ${WORK}/${name}.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  set(status ${status} PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

compile(control "#include \"${OWN}\"\n")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a file of the layer does not compile with its own header ${OWN}:\n${errors}")
endif()

compile(upward "#include \"${OWN}\"\n#include \"${OTHER}\"\n")
if(status EQUAL 0)
  message(FATAL_ERROR "a file of the layer of ${OWN} compiles with ${OTHER}: the layers are open")
endif()
# GCC says "<header>: No such file or directory", clang "'<header>' file not found".
string(FIND "${errors}" "${OTHER}: No such file" gcc_found)
string(FIND "${errors}" "'${OTHER}' file not found" clang_found)
if(gcc_found EQUAL -1 AND clang_found EQUAL -1)
  message(FATAL_ERROR "${OTHER} failed for another reason than its absence:\n${errors}")
endif()
message(STATUS "${OTHER} is out of reach of ${OWN}'s layer")
