#!/usr/bin/env bash
# Fuzz leg: the trade fuzzer, the archive fuzzer and the scenario fuzzer under libFuzzer with the
# sanitizers, two side by side, for P_FUZZ_SECONDS each (default 60). They are built in the asan
# leg's tree, with the same sanitizers. Any finding fails the leg; the input that found it is
# kept in build/asan/fuzz/artifacts/, archive-artifacts/ or scenario-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset asan -DP_FUZZ_SECONDS="${P_FUZZ_SECONDS:-60}" >/dev/null
cmake --build --preset fuzz
log=build/asan/fuzz-run.log
status=0
ctest --preset fuzz >"$log" 2>&1 || status=$?
grep -E "^[0-9]+: (#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|fuzz totals|==[0-9]+==ERROR|SUMMARY)" "$log" || true
if [ "$status" -ne 0 ]; then
  tail -n 80 "$log"
  echo "fuzz: finding or failure, see $log" >&2
  exit "$status"
fi
echo "fuzz: no finding"
