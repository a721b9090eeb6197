#!/usr/bin/env bash
# Benchmark smoke leg: builds the benchmarks and runs each one briefly, so that a benchmark that
# breaks (the module no longer starts, a floor writes no file, a case stops doing what it
# measures) turns CI red. Figures from so short a run mean nothing: scripts/bench.sh takes them.
set -euo pipefail
cd "$(dirname "$0")/../.."
P_BENCH_OUT=build/bench/smoke scripts/bench.sh --benchmark_min_time=0.002 \
  --benchmark_repetitions=1 --benchmark_enable_random_interleaving=false
