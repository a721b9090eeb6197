# The download for players: `cpack` in a build folder (scripts/package.sh runs it for the mingw
# and linux builds) makes barterquill-trades-<version>-windows-x64.zip or -linux-x64.tar.gz
# with the program, the players' guide and the licences of what the program carries. The
# version is the project's. The Windows download is made from the MinGW build: other builds
# (MSVC) make none.
if(NOT MINGW AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

install(TARGETS barterquill-trades RUNTIME DESTINATION . COMPONENT trades)
install(FILES ${PROJECT_SOURCE_DIR}/tools/trades/GUIDE.txt DESTINATION . COMPONENT trades)

# Licence texts as Debian ships them with the packages the program is built from. The Windows
# program carries SQLite, simdjson, nlohmann/json and, linked in statically, the MinGW-w64
# runtime (with winpthreads) and GCC's libstdc++ and libgcc; the Linux program carries
# nlohmann/json and links the system's SQLite, simdjson and C++ runtime. simdjson's copyright
# file names the Apache License 2.0, whose full text Debian keeps in common-licenses.
set(P_LICENCE_DOCS "/usr/share/doc"
    CACHE PATH
          "Where the licence texts of the packages the program carries are (Debian's doc folder)")
set(licences
    nlohmann-json3-dev/copyright
    nlohmann-json.txt
    libsqlite3-0/copyright
    sqlite.txt
    libsimdjson-dev/copyright
    simdjson.txt
    ../common-licenses/Apache-2.0
    apache-2.0.txt)
if(MINGW)
  list(APPEND licences mingw-w64-x86-64-dev/copyright mingw-w64-runtime-and-winpthreads.txt
       gcc-mingw-w64-base/copyright gcc-runtime-libstdc++-libgcc.txt)
endif()
while(licences)
  list(POP_FRONT licences licence_source licence_name)
  if(NOT EXISTS ${P_LICENCE_DOCS}/${licence_source})
    message(FATAL_ERROR "licence text ${P_LICENCE_DOCS}/${licence_source} is missing: "
                        "scripts/ci/install.sh installs the package it comes with")
  endif()
  install(FILES ${P_LICENCE_DOCS}/${licence_source} DESTINATION licences RENAME ${licence_name}
          COMPONENT trades)
endwhile()

if(MINGW)
  set(P_PACKAGE_PLATFORM windows-x64)
  set(CPACK_GENERATOR ZIP)
else()
  set(P_PACKAGE_PLATFORM linux-x64)
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME barterquill-trades)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(P_PACKAGE_FILE_NAME "barterquill-trades-${PROJECT_VERSION}-${P_PACKAGE_PLATFORM}")
set(CPACK_PACKAGE_FILE_NAME ${P_PACKAGE_FILE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_COMPONENTS_ALL trades)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
