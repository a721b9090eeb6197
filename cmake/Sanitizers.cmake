# P_SANITIZE: build everything with the listed sanitizers, failing on the first report.
# P_FUZZ (clang): also instrument everything for libFuzzer's coverage guidance.
if(P_SANITIZE)
  list(JOIN P_SANITIZE "," _sanitizers)
  add_compile_options(-fsanitize=${_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_sanitizers})
  if("undefined" IN_LIST P_SANITIZE)
    # The vptr check needs the type info of every class it checks in the program itself; tests
    # reach the plugin's class through the module they load at run time, which has it alone.
    add_compile_options(-fno-sanitize=vptr)
  endif()
endif()
if(P_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
