# sqlite_amalgamation(): the target SQLite::SQLite3, a static library built from the SQLite
# amalgamation pinned in third_party/sqlite3.pin, for builds whose platform packages no SQLite
# (MinGW). scripts/fetch-sqlite.sh (run by scripts/ci/install.sh) puts the two files into a
# cache outside the repository; they are checked against the pin here before they are built.
set(P_SQLITE_PIN ${CMAKE_CURRENT_LIST_DIR}/../third_party/sqlite3.pin)

function(sqlite_amalgamation)
  file(STRINGS ${P_SQLITE_PIN} pins REGEX "^[A-Z0-9_]+=")
  foreach(pin IN LISTS pins)
    string(REGEX MATCH "^([A-Z0-9_]+)=(.*)$" _ "${pin}")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()

  if(DEFINED ENV{P_CACHE})
    set(cache "$ENV{P_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(cache "$ENV{XDG_CACHE_HOME}/barterquill")
  else()
    set(cache "$ENV{HOME}/.cache/barterquill")
  endif()
  set(P_SQLITE_DIR "${cache}/sqlite-amalgamation-${SQLITE_VERSION}"
      CACHE PATH
            "The SQLite amalgamation (sqlite3.c, sqlite3.h) that scripts/fetch-sqlite.sh fetched")

  foreach(file sqlite3.c sqlite3.h)
    string(TOUPPER "SQLITE_${file}_SHA256" key)
    string(REPLACE "SQLITE_SQLITE3." "SQLITE_" key "${key}")
    set(path "${P_SQLITE_DIR}/${file}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "SQLite ${SQLITE_VERSION}: ${path} is missing; "
                          "run scripts/fetch-sqlite.sh (or scripts/ci/install.sh) first")
    endif()
    file(SHA256 "${path}" actual)
    if(NOT actual STREQUAL "${${key}}")
      message(FATAL_ERROR "${path} is not the pinned SQLite ${SQLITE_VERSION} (sha256 ${actual}, "
                          "pinned ${${key}}); run scripts/fetch-sqlite.sh again")
    endif()
  endforeach()

  add_library(sqlite3_amalgamation STATIC "${P_SQLITE_DIR}/sqlite3.c")
  target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC "${P_SQLITE_DIR}")
  # Nothing here loads extensions: the program then has no way to load code from a file.
  target_compile_definitions(sqlite3_amalgamation PRIVATE SQLITE_OMIT_LOAD_EXTENSION=1 SQLITE_DQS=0)
  # SQLite's code, not ours: its warnings are not our errors.
  set_target_properties(sqlite3_amalgamation PROPERTIES COMPILE_WARNING_AS_ERROR OFF
                                                        POSITION_INDEPENDENT_CODE ON)
  target_compile_options(sqlite3_amalgamation PRIVATE -w)
  # The cache folder is the builder's own: the objects name the release instead.
  reproducible_prefix_map(sqlite3_amalgamation "${P_SQLITE_DIR}" "sqlite-${SQLITE_VERSION}")
  add_library(SQLite::SQLite3 ALIAS sqlite3_amalgamation)
  message(STATUS "SQLite ${SQLITE_VERSION} from ${P_SQLITE_DIR} (amalgamation)")
endfunction()
