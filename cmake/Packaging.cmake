# The download for players: scripts/package.sh builds barterquill-trades with the mingw and
# package-linux presets and packs barterquill-trades-<version>-windows-x64.zip or
# -linux-x64.tar.gz with scripts/pack.py: the program, the players' guide, the changelog, the
# project's licence and those of what the program carries, and a bill of materials. What goes in
# is the install component `trades`, below; what the program carries, with versions and sources,
# is written here to package/components.json, from which scripts/pack.py writes the bill. The
# version is the project's. Other builds (MSVC, the tests' Linux build linking Debian's shared
# libraries) make no players' download; the tests' Linux build still packs one to test the
# packing.
if(NOT MINGW AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

install(TARGETS barterquill-trades RUNTIME DESTINATION . COMPONENT trades)
install(FILES ${PROJECT_SOURCE_DIR}/tools/trades/GUIDE.txt ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION . COMPONENT trades)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT trades)

# package_component(NAME <n> VERSION <v> LICENSE <spdx expression> LICENCE_TEXTS <doc> <as> ...
#                   [DOWNLOAD <url>] [SOURCE_FILE <name> SOURCE_SHA256 <hash>] [ORIGIN <file>]
#                   [PURL <purl>] [CPE <cpe>]):
# one thing the program carries. Its licence texts, as Debian ships them under P_LICENCE_DOCS,
# go into licences/. SOURCE_*: the source it was built from and that source's hash; ORIGIN: a
# file of the build machine whose Debian package names the source instead.
set(P_LICENCE_DOCS "/usr/share/doc"
    CACHE PATH
          "Where the licence texts of the packages the program carries are (Debian's doc folder)")
find_program(P_DPKG_QUERY dpkg-query)
set(P_PACKAGE_COMPONENTS "[]")
function(package_component)
  cmake_parse_arguments(
    c "" "NAME;VERSION;LICENSE;DOWNLOAD;SOURCE_FILE;SOURCE_SHA256;ORIGIN;PURL;CPE" "LICENCE_TEXTS"
    ${ARGN})
  set(texts "[]")
  while(c_LICENCE_TEXTS)
    list(POP_FRONT c_LICENCE_TEXTS text_source text_name)
    if(NOT EXISTS ${P_LICENCE_DOCS}/${text_source})
      string(REGEX REPLACE "/.*" "" text_package "${text_source}")
      message(
        FATAL_ERROR
          "the download carries ${c_NAME}, whose licence text ${P_LICENCE_DOCS}/${text_source} "
          "is missing: install the package ${text_package} (scripts/ci/install.sh does), or set "
          "P_LICENCE_DOCS to a folder laid out as Debian's /usr/share/doc. The tests' presets "
          "(linux, asan) need no licence text.")
    endif()
    install(FILES ${P_LICENCE_DOCS}/${text_source} DESTINATION licences RENAME ${text_name}
            COMPONENT trades)
    string(JSON text_count LENGTH "${texts}")
    string(JSON texts SET "${texts}" ${text_count} "\"licences/${text_name}\"")
  endwhile()

  # The Debian source package and version that built a file of this machine, when asked.
  set(debian "")
  if(c_ORIGIN AND NOT P_DPKG_QUERY)
    message(FATAL_ERROR "dpkg-query is missing: the bill of materials names the Debian source "
                        "package that built ${c_NAME} (${c_ORIGIN}); make the download on Debian")
  endif()
  if(c_ORIGIN)
    # The MinGW build sees some of the system's headers through a folder of links.
    get_filename_component(c_ORIGIN "${c_ORIGIN}" REALPATH)
    execute_process(COMMAND ${P_DPKG_QUERY} -S "${c_ORIGIN}" OUTPUT_VARIABLE owner
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    if(owner)
      execute_process(
        COMMAND ${P_DPKG_QUERY} -W "-f=\${source:Package} \${source:Version}" "${owner}"
        OUTPUT_VARIABLE debian ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()

  set(entry "{}")
  foreach(
    key
    NAME
    VERSION
    LICENSE
    DOWNLOAD
    SOURCE_FILE
    SOURCE_SHA256
    PURL
    CPE)
    if(c_${key})
      string(TOLOWER ${key} json_key)
      string(JSON entry SET "${entry}" ${json_key} "\"${c_${key}}\"")
    endif()
  endforeach()
  if(debian)
    string(JSON entry SET "${entry}" debian_source "\"${debian}\"")
  endif()
  string(JSON entry SET "${entry}" licence_texts "${texts}")
  string(JSON component_count LENGTH "${P_PACKAGE_COMPONENTS}")
  string(JSON components SET "${P_PACKAGE_COMPONENTS}" ${component_count} "${entry}")
  set(P_PACKAGE_COMPONENTS "${components}" PARENT_SCOPE)
endfunction()

# pin_values(<pin file>): its KEY=value lines as variables.
macro(pin_values pin_file)
  file(STRINGS ${pin_file} pin_lines REGEX "^[A-Z0-9_]+=")
  foreach(pin_line IN LISTS pin_lines)
    string(REGEX MATCH "^([A-Z0-9_]+)=(.*)$" _ "${pin_line}")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
endmacro()

# A header's "#define <macro> <number>".
function(header_number out header macro)
  file(STRINGS "${header}" line REGEX "#define[ \t]+${macro}[ \t]+[0-9]+")
  string(REGEX MATCH "[0-9]+$" number "${line}")
  set(${out} ${number} PARENT_SCOPE)
endfunction()

# vcpkg.json pins the MSVC build's libraries to the versions this build carries, so that the
# three toolchains build against the same ones; it cannot be generated, so it is held to them.
function(check_vcpkg_override name version)
  string(JSON count LENGTH "${vcpkg_manifest}" overrides)
  set(pinned "")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(
      JSON
      override_name
      GET
      "${vcpkg_manifest}"
      overrides
      ${index}
      name)
    if(override_name STREQUAL name)
      string(
        JSON
        pinned
        GET
        "${vcpkg_manifest}"
        overrides
        ${index}
        version)
    endif()
  endforeach()
  if(NOT pinned STREQUAL version)
    message(FATAL_ERROR "vcpkg.json: the override of ${name} is \"${pinned}\", this build "
                        "carries ${version}; make them equal")
  endif()
endfunction()

# What every program carries: nlohmann/json, read at compile time from its one header.
find_package(nlohmann_json 3 REQUIRED)
check_vcpkg_override(nlohmann-json ${nlohmann_json_VERSION})
find_file(P_NLOHMANN_JSON_HEADER nlohmann/json.hpp REQUIRED)
file(SHA256 ${P_NLOHMANN_JSON_HEADER} nlohmann_sha256)
package_component(
  NAME nlohmann/json
  VERSION ${nlohmann_json_VERSION}
  LICENSE MIT
  SOURCE_FILE nlohmann/json.hpp
  SOURCE_SHA256 ${nlohmann_sha256}
  ORIGIN ${P_NLOHMANN_JSON_HEADER}
  PURL pkg:github/nlohmann/json@v${nlohmann_json_VERSION}
  LICENCE_TEXTS nlohmann-json3-dev/copyright nlohmann-json.txt)

pin_values(${PROJECT_SOURCE_DIR}/third_party/sqlite3.pin)
pin_values(${PROJECT_SOURCE_DIR}/third_party/simdjson.pin)
check_vcpkg_override(sqlite3 ${SQLITE_VERSION})
check_vcpkg_override(simdjson ${SIMDJSON_VERSION})
if(MINGW OR P_STANDALONE)
  package_component(
    NAME SQLite
    VERSION ${SQLITE_VERSION}
    LICENSE blessing
    DOWNLOAD
      https://registry.npmjs.org/${SQLITE_NPM_PACKAGE}/-/${SQLITE_NPM_PACKAGE}-${SQLITE_NPM_VERSION}.tgz
    SOURCE_FILE "${SQLITE_NPM_PACKAGE}-${SQLITE_NPM_VERSION}.tgz (its deps/sqlite3/sqlite3.c)"
    SOURCE_SHA256 ${SQLITE_NPM_SHA256}
    PURL pkg:generic/sqlite@${SQLITE_VERSION}
    CPE cpe:2.3:a:sqlite:sqlite:${SQLITE_VERSION}:*:*:*:*:*:*:*
    LICENCE_TEXTS libsqlite3-0/copyright sqlite.txt)
  package_component(
    NAME simdjson
    VERSION ${SIMDJSON_VERSION}
    LICENSE Apache-2.0
    DOWNLOAD ${SIMDJSON_DEBIAN_POOL}/${SIMDJSON_TARBALL}
    SOURCE_FILE ${SIMDJSON_TARBALL}
    SOURCE_SHA256 ${SIMDJSON_TARBALL_SHA256}
    PURL pkg:github/simdjson/simdjson@v${SIMDJSON_VERSION}
    LICENCE_TEXTS libsimdjson-dev/copyright simdjson.txt ../common-licenses/Apache-2.0
                  apache-2.0.txt)
endif()

# The compiler's runtime, linked in statically; libstdc++.a names the Debian package it came in.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a OUTPUT_VARIABLE libstdcxx
                OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(libstdcxx "${libstdcxx}" REALPATH)
if(MINGW)
  find_file(P_MINGW_VERSION_HEADER _mingw_mac.h REQUIRED)
  foreach(part MAJOR MINOR BUGFIX)
    header_number(${part} ${P_MINGW_VERSION_HEADER} __MINGW64_VERSION_${part})
  endforeach()
  package_component(
    NAME mingw-w64-runtime
    VERSION ${MAJOR}.${MINOR}.${BUGFIX}
    LICENSE "ZPL-2.1 AND MIT AND BSD-3-Clause"
    ORIGIN ${P_MINGW_VERSION_HEADER}
    PURL pkg:generic/mingw-w64@${MAJOR}.${MINOR}.${BUGFIX}
    LICENCE_TEXTS mingw-w64-x86-64-dev/copyright mingw-w64-runtime-and-winpthreads.txt)
  set(gcc_runtime_text gcc-mingw-w64-base/copyright)
elseif(P_STANDALONE)
  find_file(P_GLIBC_FEATURES_HEADER features.h REQUIRED)
  header_number(glibc_major ${P_GLIBC_FEATURES_HEADER} __GLIBC__)
  header_number(glibc_minor ${P_GLIBC_FEATURES_HEADER} __GLIBC_MINOR__)
  set(glibc_version ${glibc_major}.${glibc_minor})
  package_component(
    NAME glibc
    VERSION ${glibc_version}
    LICENSE LGPL-2.1-or-later
    ORIGIN ${P_GLIBC_FEATURES_HEADER}
    PURL pkg:generic/glibc@${glibc_version}
    CPE cpe:2.3:a:gnu:glibc:${glibc_version}:*:*:*:*:*:*:*
    LICENCE_TEXTS libc6/copyright glibc.txt ../common-licenses/LGPL-2.1 lgpl-2.1.txt)
  string(REGEX MATCH "^[0-9]+" gcc_major ${CMAKE_CXX_COMPILER_VERSION})
  set(gcc_runtime_text gcc-${gcc_major}-base/copyright)
endif()
if(MINGW OR P_STANDALONE)
  package_component(
    NAME gcc-runtime
    VERSION ${CMAKE_CXX_COMPILER_VERSION}
    LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1"
    ORIGIN ${libstdcxx}
    PURL pkg:generic/gcc@${CMAKE_CXX_COMPILER_VERSION}
    LICENCE_TEXTS ${gcc_runtime_text} gcc-runtime-libstdc++-libgcc.txt)
endif()

if(MINGW)
  set(P_PACKAGE_PLATFORM windows-x64)
  set(P_PACKAGE_FORMAT zip)
else()
  set(P_PACKAGE_PLATFORM linux-x64)
  set(P_PACKAGE_FORMAT tar.gz)
endif()
set(P_PACKAGE_FILE_NAME "barterquill-trades-${PROJECT_VERSION}-${P_PACKAGE_PLATFORM}")

set(manifest "{}")
string(JSON manifest SET "${manifest}" name "\"barterquill-trades\"")
string(JSON manifest SET "${manifest}" version "\"${PROJECT_VERSION}\"")
string(JSON manifest SET "${manifest}" license "\"MIT\"")
string(JSON manifest SET "${manifest}" package "\"${P_PACKAGE_FILE_NAME}\"")
string(JSON manifest SET "${manifest}" format "\"${P_PACKAGE_FORMAT}\"")
string(JSON manifest SET "${manifest}" program "\"barterquill-trades${CMAKE_EXECUTABLE_SUFFIX}\"")
string(JSON manifest SET "${manifest}" components "${P_PACKAGE_COMPONENTS}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/components.json CONTENT "${manifest}\n" @ONLY)
