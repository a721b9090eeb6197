# simdjson_amalgamation(): the target simdjson::simdjson, a static library built from the simdjson
# amalgamation pinned in third_party/simdjson.pin, for builds whose platform packages no simdjson
# (MinGW). scripts/fetch-simdjson.sh (run by scripts/ci/install.sh) puts the two files into a
# cache outside the repository; they are checked against the pin here before they are built.
set(P_SIMDJSON_PIN ${CMAKE_CURRENT_LIST_DIR}/../third_party/simdjson.pin)

function(simdjson_amalgamation)
  file(STRINGS ${P_SIMDJSON_PIN} pins REGEX "^[A-Z0-9_]+=")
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
  set(P_SIMDJSON_DIR
      "${cache}/simdjson-amalgamation-${SIMDJSON_VERSION}"
      CACHE
        PATH
        "The simdjson amalgamation (simdjson.h, simdjson.cpp) that scripts/fetch-simdjson.sh fetched"
  )

  foreach(file simdjson.h simdjson.cpp)
    string(TOUPPER "${file}" key)
    string(REPLACE "SIMDJSON." "SIMDJSON_" key "${key}")
    set(key "${key}_SHA256")
    set(path "${P_SIMDJSON_DIR}/${file}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "simdjson ${SIMDJSON_VERSION}: ${path} is missing; "
                          "run scripts/fetch-simdjson.sh (or scripts/ci/install.sh) first")
    endif()
    file(SHA256 "${path}" actual)
    if(NOT actual STREQUAL "${${key}}")
      message(FATAL_ERROR "${path} is not the pinned simdjson ${SIMDJSON_VERSION} (sha256 "
                          "${actual}, pinned ${${key}}); run scripts/fetch-simdjson.sh again")
    endif()
  endforeach()

  add_library(simdjson_amalgamation STATIC "${P_SIMDJSON_DIR}/simdjson.cpp")
  target_include_directories(simdjson_amalgamation SYSTEM PUBLIC "${P_SIMDJSON_DIR}")
  # simdjson's code, not ours: its warnings are not our errors.
  set_target_properties(simdjson_amalgamation PROPERTIES COMPILE_WARNING_AS_ERROR OFF
                                                         POSITION_INDEPENDENT_CODE ON)
  target_compile_options(simdjson_amalgamation PRIVATE -w)
  # The cache folder is the builder's own: the objects name the release instead.
  reproducible_prefix_map(simdjson_amalgamation "${P_SIMDJSON_DIR}" "simdjson-${SIMDJSON_VERSION}")
  add_library(simdjson::simdjson ALIAS simdjson_amalgamation)
  message(STATUS "simdjson ${SIMDJSON_VERSION} from ${P_SIMDJSON_DIR} (amalgamation)")
endfunction()
