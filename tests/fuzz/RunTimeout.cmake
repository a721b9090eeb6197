# fuzz_run_timeout(<out> <seconds>): the CTest timeout of a fuzzing run of <seconds>. libFuzzer
# stops by itself after that time; the margin covers loading the corpus and the final report,
# so a long run asked for on purpose is never cut off and reported as a failure.
function(fuzz_run_timeout out seconds)
  math(EXPR timeout "${seconds} + 300")
  set(${out} ${timeout} PARENT_SCOPE)
endfunction()
