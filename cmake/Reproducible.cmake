# What a build writes depends on its sources and the commit alone, never on where or when it ran:
# two builds of one commit make the same bytes (the download leg, scripts/ci/download.sh, holds
# them to it).
# - Paths: the source and build folders are written as relative paths (__FILE__, debug info), so
#   no file the build makes names the folder it was made in. The amalgamations map their own
#   cache folder with reproducible_prefix_map.
# - Time: GCC takes __DATE__ and __TIME__ from SOURCE_DATE_EPOCH when it is set (scripts/package.sh
#   sets it from the commit). MinGW's linker would stamp each PE header with the clock, so it
#   writes none; strip, when scripts/pack.py packs the program, stamps it with SOURCE_DATE_EPOCH.
# The MSVC build makes no download (cmake/Packaging.cmake) and is left as it is.

# reproducible_prefix_map(<target> <folder> <as>): the objects of the target, and of every target
# that links it and so reads its headers from <folder>, name <folder> as <as>.
function(reproducible_prefix_map target folder as)
  if(NOT MSVC)
    target_compile_options(${target} PUBLIC "-ffile-prefix-map=${folder}=${as}")
  endif()
endfunction()

if(NOT MSVC)
  # The build folder sits in the source folder: its map comes last, so it wins.
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
                      "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
endif()
if(MINGW)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
