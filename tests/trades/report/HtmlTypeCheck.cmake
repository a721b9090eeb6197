# Shows that a text reaches the page only through an escape: each case of html-types/refused.txt,
# put into html-types/Page.cpp, must not compile, while the page as written there (every case's
# line with its escape) compiles. The control is what makes a refusal mean something: the same
# file, the same compiler and flags, one line changed.
#
# Run as `cmake -DCXX=... -DINCLUDES=dir;dir -DCASES=... -DSOURCE=... -DWORK=... -P
# HtmlTypeCheck.cmake`.
file(READ ${SOURCE} page)
file(STRINGS ${CASES} cases REGEX "^[^#]")
set(include_flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

function(compile name text result)
  file(WRITE ${WORK}/${name}.cpp "${text}")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${include_flags} ${WORK}/${name}.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  set(${result} ${status} PARENT_SCOPE)
  set(errors ${errors} PARENT_SCOPE)
endfunction()

compile(control "${page}" status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the page with its escapes does not compile:\n${errors}")
endif()

set(count 0)
foreach(case IN LISTS cases)
  math(EXPR count "${count} + 1")
  string(REPLACE "/*@RAW@*/" "${case}" text "${page}")
  # The case stands alone on the line marked for it, so an error there is its own.
  compile(case${count} "${text}" status)
  if(status EQUAL 0)
    message(FATAL_ERROR "this compiles, so a raw text reaches the page unescaped:\n  ${case}")
  endif()
  string(REGEX MATCH "case${count}\\.cpp:[0-9]+" where "${errors}")
  string(REGEX MATCH "[0-9]+$" line "${where}")
  if(NOT line EQUAL 20)
    message(FATAL_ERROR "refused for another reason than the case's line:\n  ${case}\n${errors}")
  endif()
  message(STATUS "refused: ${case}")
endforeach()
if(count LESS 1)
  message(FATAL_ERROR "no case was read from ${CASES}")
endif()
