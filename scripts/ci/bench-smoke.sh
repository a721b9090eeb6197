#!/usr/bin/env bash
# Benchmark smoke leg: runs each benchmark briefly, from the linux leg's build (-O2, the same
# code the tests ran), so that a benchmark that breaks (the module no longer starts, a floor
# writes no file, a case stops doing what it measures, a barterquill-trades command fails) turns
# CI red. Figures from so short a run mean nothing: scripts/bench.sh takes them, in the Release
# build of the preset `bench`.
set -euo pipefail
cd "$(dirname "$0")/../.."
P_BENCH_PRESET=linux P_BENCH_OUT=build/linux/bench-smoke scripts/bench.sh \
  --benchmark_min_time=0.002 --benchmark_repetitions=1 --benchmark_enable_random_interleaving=false

# barterquill-trades' own benchmark: one iteration of each case. It reports a failed command only
# in its output, so the JSON is read for errors.
trades_out=build/linux/bench-smoke-trades.json
build/linux/bin/trades_benchmark --benchmark_min_time=0.000001 --benchmark_repetitions=1 \
  --benchmark_out="$trades_out" --benchmark_out_format=json
python3 - "$trades_out" <<'PY'
import json
import sys

benchmarks = json.load(open(sys.argv[1], encoding="utf-8"))["benchmarks"]
errors = [f"{b['name']}: {b.get('error_message', '')}" for b in benchmarks if b.get("error_occurred")]
for error in errors:
    print(f"trades_benchmark: {error}", file=sys.stderr)
if errors or not benchmarks:
    sys.exit(1)
print(f"trades_benchmark: {len(benchmarks)} cases ran")
PY
