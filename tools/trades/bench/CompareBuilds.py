#!/usr/bin/env python3
"""Compares two builds of trades_benchmark, command by command, on the same machine.

Usage: CompareBuilds.py BEFORE_BENCHMARK AFTER_BENCHMARK [PAIRS]

Runs the two programs in turn (A B A B ...), PAIRS times each (default 3), on the benchmarks of
one command at 10,000 files, and prints a Markdown table of the medians of wall and CPU time per
benchmark, with the ratio after/before. Interleaving spreads the load of other work on the
machine over both builds alike; the median drops the odd disturbed run. P_FILTER replaces the
set of benchmarks (a --benchmark_filter pattern).
"""
import json
import os
import statistics
import subprocess
import sys

FILTER = (
    "BM_Trades_(ReadBytesOnce|List|Find|Summary|Report|ExportJsonl|Profit|Holdings|Check|Journey"
    "|Show|ExportCsvFile|ExportSqliteFile|ListProcess)/10000$"
)


def run(program):
    out = subprocess.run(
        [program, f"--benchmark_filter={os.environ.get('P_FILTER', FILTER)}", "--benchmark_format=json",
         "--benchmark_min_time=0.5"],
        check=True, capture_output=True, text=True).stdout
    return {b["name"]: (b["real_time"], b["cpu_time"]) for b in json.loads(out)["benchmarks"]
            if "error_occurred" not in b}


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    before, after = sys.argv[1], sys.argv[2]
    pairs = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    runs = {before: [], after: []}
    for i in range(pairs):
        for program in (before, after):
            runs[program].append(run(program))
            print(f"pair {i + 1}/{pairs}: {program} done", file=sys.stderr)

    def median(program, name, which):
        return statistics.median(r[name][which] for r in runs[program] if name in r)

    print("| benchmark | before wall | after wall | after/before (wall) "
          "| before CPU | after CPU | after/before (CPU) |")
    print("|---|---|---|---|---|---|---|")
    for name in runs[before][0]:
        if not all(name in r for r in runs[before] + runs[after]):
            print(f"| `{name}` | failed in a run | | | | | |")
            continue
        b = [median(before, name, k) for k in (0, 1)]
        a = [median(after, name, k) for k in (0, 1)]
        print(f"| `{name}` | {b[0]:.0f} ms | {a[0]:.0f} ms | {a[0] / b[0]:.2f} "
              f"| {b[1]:.0f} ms | {a[1]:.0f} ms | {a[1] / b[1]:.2f} |")


if __name__ == "__main__":
    main()
