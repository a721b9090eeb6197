# P_SANITIZE: build everything with the listed sanitizers, failing on the first report.
if(P_SANITIZE)
  list(JOIN P_SANITIZE "," _sanitizers)
  add_compile_options(-fsanitize=${_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_sanitizers})
endif()
