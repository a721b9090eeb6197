# cmake -DCHANGELOG=<CHANGELOG.md> -DVERSION=<project version> -P CheckChangelog.cmake: the
# changelog's first version section ("## [x.y] - date") is the project's version.
file(STRINGS ${CHANGELOG} sections REGEX "^## \\[")
list(LENGTH sections count)
if(count EQUAL 0)
  message(FATAL_ERROR "${CHANGELOG} has no version section")
endif()
list(GET sections 0 newest)
if(NOT newest MATCHES "^## \\[([^]]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "${CHANGELOG}: the newest section '${newest}' is not '## [VERSION] - DATE'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest version is ${CMAKE_MATCH_1}, the project's "
                      "(project() in CMakeLists.txt) is ${VERSION}: say what ${VERSION} changes")
endif()
message(STATUS "${CHANGELOG}: newest version ${VERSION}")
