# cmake -DPYTHON= -DPACK=<scripts/pack.py> -DBUILD=<build folder> -DCOMPARE=<same_downloads.py>
#       -DSCRATCH=<folder> -DPACKAGE=<download's file name> -P CheckSameDownloads.cmake:
# one build packed twice with one commit time compares the same; packed with another time, the
# comparison fails and names the download and, through diffoscope, the entries that differ.
file(REMOVE_RECURSE ${SCRATCH})
foreach(run first same later)
  if(run STREQUAL "later")
    set(ENV{SOURCE_DATE_EPOCH} 1700000060)
  else()
    set(ENV{SOURCE_DATE_EPOCH} 1700000000)
  endif()
  execute_process(COMMAND ${PYTHON} ${PACK} ${BUILD} ${SCRATCH}/${run} OUTPUT_QUIET
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PACK} ${BUILD} ${SCRATCH}/${run} failed: ${status}")
  endif()
endforeach()

execute_process(COMMAND ${PYTHON} ${COMPARE} ${SCRATCH}/first ${SCRATCH}/same RESULT_VARIABLE status
                OUTPUT_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "two packs with one commit time differ:\n${said}")
endif()

execute_process(COMMAND ${PYTHON} ${COMPARE} ${SCRATCH}/first ${SCRATCH}/later
                RESULT_VARIABLE status OUTPUT_VARIABLE said)
message("${said}")
if(status EQUAL 0)
  message(FATAL_ERROR "packs with two commit times compared the same")
endif()
if(NOT said MATCHES "${PACKAGE}: the two builds differ")
  message(FATAL_ERROR "the comparison did not name ${PACKAGE}")
endif()
# diffoscope's report names an entry of the archive whose time differs.
if(NOT said MATCHES "GUIDE\\.txt")
  message(FATAL_ERROR "diffoscope's report does not name the entries that differ")
endif()
