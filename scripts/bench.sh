#!/usr/bin/env bash
# Builds the benchmarks (preset `bench`, Release), runs them and prints the goal table; the
# results also go to build/bench/results.{txt,json} (P_BENCH_OUT names another stem). Arguments
# go to the benchmark program after the defaults, and a later flag wins; --fail_on_missed_goals
# makes a missed goal exit status 2:
#   scripts/bench.sh --benchmark_filter=TradeUpdate --fail_on_missed_goals
#
# The plugin refuses to start after 2023-12-06, so the program runs under libfaketime with a
# clock that starts on 2023-11-01 and then runs at the normal rate. A timestamp file reread on
# every clock call would weigh on the figures, so none is used.
set -euo pipefail
cd "$(dirname "$0")/.."

faketime_library=${P_FAKETIME_LIBRARY:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}

program_args=()
goal_args=()
for arg in "$@"; do
  if [ "$arg" = --fail_on_missed_goals ]; then
    goal_args+=(--fail-on-missed-goals)
  else
    program_args+=("$arg")
  fi
done

# P_BENCH_PRESET=linux runs them from the tests' build (the leg bench-smoke does).
preset=${P_BENCH_PRESET:-bench}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
out=${P_BENCH_OUT:-build/$preset/results}
mkdir -p "$(dirname "$out")"
env -u FAKETIME_NO_CACHE -u FAKETIME_TIMESTAMP_FILE \
  LD_PRELOAD="$faketime_library" FAKETIME="@2023-11-01 12:00:00" \
  FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC \
  "build/$preset/bin/barterquill_benchmark" \
  --benchmark_repetitions=20 --benchmark_min_time=0.05 --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true \
  --benchmark_out="$out.json" --benchmark_out_format=json \
  "${program_args[@]}" | tee "$out.txt"
python3 bench/goals.py "$out.json" "${goal_args[@]}" | tee -a "$out.txt"
