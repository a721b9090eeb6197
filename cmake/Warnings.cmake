# Warning flags for the project's own targets; the presets turn warnings into errors.
function(project_warnings target)
  if(MSVC)
    # C4251: STL members of exported SDK classes; every side is built with one compiler.
    # Sources are read as UTF-8 (tests hold non-ASCII names), in the standard's strict mode.
    target_compile_options(${target} PRIVATE /W4 /wd4251 /utf-8 /permissive-)
  else()
    # No -Wnon-virtual-dtor: the host's plugin base class has none by design; plugins are
    # owned through shared pointers of their own type. -Wswitch-enum: a switch over an enum names
    # every enumerator, default or not, so a new one does not compile until each switch takes it.
    target_compile_options(
      ${target}
      PRIVATE -Wall
              -Wextra
              -Wpedantic
              -Wshadow
              -Wcast-qual
              -Wconversion
              -Wsign-conversion
              -Wswitch-enum)
  endif()
endfunction()
