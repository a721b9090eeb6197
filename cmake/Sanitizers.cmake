# P_SANITIZE: build everything with the listed sanitizers, failing on the first report.
# P_FUZZ (clang): also instrument everything for libFuzzer's coverage guidance.
if(P_SANITIZE)
  list(JOIN P_SANITIZE "," _sanitizers)
  add_compile_options(-fsanitize=${_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_sanitizers})
endif()
if(P_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
