#!/usr/bin/env python3
"""Sets each benchmark against its floor and prints the goal table.

Reads the JSON that Google Benchmark writes (--benchmark_out). Each case's cost is its CPU time
per call in its fastest repetition (the "min" statistic the benchmarks add): the repetitions run
in random order, and on a shared machine the fastest of them is the one that other work
disturbed least. The wall-clock ratio is printed beside it. The allocation counts are the
memory manager's, per call.

Exit status: 1 when a benchmark stopped with an error, 2 when a goal is missed and
--fail-on-missed-goals is given, 0 otherwise.
"""

import argparse
import json
import statistics
import sys

# Where 1000 items a side may go: 1000/24 times the 24-item cost, with 20% slack.
LINEAR_LIMIT = 1000 / 24 * 1.2


class Results:
    def __init__(self, benchmarks):
        self.errors = [f"{b['name']}: {b.get('error_message', '')}"
                       for b in benchmarks if b.get("error_occurred")]
        self.runs = {}
        self.minimums = {}
        for b in benchmarks:
            if b.get("error_occurred"):
                continue
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "min":
                    self.minimums[b["run_name"]] = b
            else:
                self.runs.setdefault(b["run_name"], []).append(b)

    def repetitions(self):
        return max((len(runs) for runs in self.runs.values()), default=0)

    def _field(self, name, field):
        if name in self.minimums:
            return self.minimums[name][field]
        runs = self.runs.get(name)
        return min(run[field] for run in runs) if runs else None

    def cost(self, name):
        """(cpu ns, wall ns) per call, or None when the case did not run."""
        cpu, wall = self._field(name, "cpu_time"), self._field(name, "real_time")
        if cpu is None:
            return None
        unit = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[self.runs[name][0]["time_unit"]]
        return cpu * unit, wall * unit

    def paired(self, name):
        """(plugin ns, floor ns, ratio): the medians over the repetitions of each repetition's
        median pair, or None when the case did not run."""
        runs = [run for run in self.runs.get(name, []) if "pair_ratio" in run]
        if not runs:
            return None
        return tuple(statistics.median(run[field] for run in runs)
                     for field in ("plugin_ns", "floor_ns", "pair_ratio"))

    def allocations(self, name):
        runs = [run["allocs_per_iter"] for run in self.runs.get(name, []) if "allocs_per_iter" in run]
        return statistics.median(runs) if runs else None


def minus(a, b):
    return None if a is None or b is None else (a[0] - b[0], a[1] - b[1])


def duration(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e4:
        return f"{ns / 1e3:.1f} us"
    return f"{ns:.0f} ns"


class Table:
    def __init__(self, results):
        self.results = results
        self.missed = 0

    def header(self, title, difference="ratio", wall="wall ratio"):
        print(f"\n{title}\n  {'':<50} {'plugin':>10} {'floor':>10} {difference:>7} {'limit':>6} "
              f"{'goal':<6} {wall:>10}")

    def time(self, what, plugin, floor, limit=None):
        if plugin is None or floor is None or floor[0] <= 0:
            print(f"  {what:<50} {'not run':>10}")
            self.missed += limit is not None
            return
        ratio = plugin[0] / floor[0]
        # A difference of wall times can come out at or below zero on a busy machine; the goal
        # is judged on CPU time, so that leaves only the wall ratio blank.
        wall = f"{plugin[1] / floor[1]:10.2f}" if floor[1] > 0 else f"{'-':>10}"
        met = limit is None or ratio <= limit
        self.missed += not met
        verdict = "" if limit is None else ("met" if met else "MISSED")
        print(f"  {what:<50} {duration(plugin[0]):>10} {duration(floor[0]):>10} {ratio:7.3f} "
              f"{'' if limit is None else f'{limit:.2f}':>6} {verdict:<6} {wall}")

    def paired(self, what, paired, limit=None):
        if paired is None:
            print(f"  {what:<50} {'not run':>10}")
            self.missed += limit is not None
            return
        plugin, floor, ratio = paired
        met = limit is None or ratio <= limit
        self.missed += not met
        verdict = "" if limit is None else ("met" if met else "MISSED")
        print(f"  {what:<50} {duration(plugin):>10} {duration(floor):>10} {ratio:7.3f} "
              f"{'' if limit is None else f'{limit:.2f}':>6} {verdict:<6} {'paired':>10}")

    def allocations(self, what, plugin, floor, limit=None):
        p, f = self.results.allocations(plugin), self.results.allocations(floor)
        if p is None or f is None:
            print(f"  {what:<50} {'not run':>10}")
            self.missed += limit is not None
            return
        own = p - f
        met = limit is None or own <= limit + 0.05
        self.missed += not met
        verdict = "" if limit is None else ("met" if met else "MISSED")
        print(f"  {what:<50} {p:10.1f} {f:10.1f} {own:+7.1f} "
              f"{'' if limit is None else limit:>6} {verdict}")


def print_goals(results):
    cost = results.cost
    table = Table(results)
    print(f"\nPer call: the fastest of {results.repetitions()} repetition(s), run in random "
          "order.\nratio: CPU time against the floor's; wall ratio: the same on the wall clock.\n"
          "paired: the plugin's completion and its floor's run in turn; ratio: the median over "
          "the\nrepetitions of each one's median pair ratio, times likewise; written in memory "
          "unless on disk.")

    table.header("Goals")
    table.time("TradeUpdate", cost("BM_TradeUpdate"), cost("BM_TradeUpdateFloor"), 1.2)
    table.time("TradeAccept, first call (with cancel, less cancel)",
               minus(cost("BM_TradeAcceptThenCancel"), cost("BM_TradeCancel")),
               minus(cost("BM_TradeAcceptThenCancelFloor"), cost("BM_BareCallback")), 1.2)
    table.time("TradeAccept, while watching", cost("BM_TradeAcceptWhileWatching"),
               cost("BM_BareCallback"), 1.2)
    table.time("TradeCancel", cost("BM_TradeCancel"), cost("BM_BareCallback"), 1.2)
    for items in (24, 1000):
        table.paired(f"TradeVerify + LogTrade, {items} items a side",
                     results.paired(f"BM_TradeVerifyPaired/{items}"), 1.3)
    table.time("TradeVerify + LogTrade, 1000 items vs 24", cost("BM_TradeVerify/1000"),
               cost("BM_TradeVerify/24"), LINEAR_LIMIT)

    table.header("Heap allocations per call: the plugin's own beyond its floor", "own", "")
    table.allocations("TradeUpdate", "BM_TradeUpdate", "BM_TradeUpdateFloor", 0)
    table.allocations("TradeCancel", "BM_TradeCancel", "BM_BareCallback", 0)
    table.allocations("TradeAccept, first call, with cancel", "BM_TradeAcceptThenCancel",
                      "BM_TradeAcceptThenCancelFloor")
    table.allocations("TradeAccept, while watching", "BM_TradeAcceptWhileWatching",
                      "BM_BareCallback", 0)
    for items in (0, 1, 24, 1000):
        table.allocations(f"TradeVerify + LogTrade, {items} items a side",
                          f"BM_TradeVerify/{items}", f"BM_TradeVerifyFloor/{items}")

    table.header("Figures without a goal")
    dispatch = cost("BM_BareCallback")
    table.time("TradeUpdate, the host's dispatch taken out", minus(cost("BM_TradeUpdate"), dispatch),
               minus(cost("BM_TradeUpdateFloor"), dispatch))
    for items in (24, 1000):
        table.paired(f"TradeVerify + LogTrade, {items} items, on the real disk",
                     results.paired(f"BM_TradeVerifyPairedOnDisk/{items}"))
    for items in (0, 1, 24, 1000):
        table.time(f"TradeVerify + LogTrade, {items} items a side", cost(f"BM_TradeVerify/{items}"),
                   cost(f"BM_TradeVerifyFloor/{items}"))
    # The writer alone: the completion less the same completion of a trade without a GUID,
    # which the writer turns away before it touches the file system.
    for items in (0, 1, 24, 1000):
        writer = minus(cost(f"BM_TradeVerify/{items}"), cost(f"BM_TradeVerifyNoFile/{items}"))
        for floor, name in (("Floor", "plain"), ("Bare", "bare"), ("Streamed", "streamed")):
            table.time(f"Writer alone, {items} items, vs {name} write", writer,
                       cost(f"BM_Writer{floor}/{items}"))
    first = minus(cost("BM_TradeVerify/24"), cost("BM_TradeVerify/0"))
    later = minus(cost("BM_TradeVerify/1000"), cost("BM_TradeVerify/24"))
    if first and later:
        print(f"  {'One more item a side, CPU: 0->24, 24->1000':<50} "
              f"{duration(first[0] / 24):>10} {duration(later[0] / 976):>10}")
    return table.missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", help="Google Benchmark's JSON output")
    parser.add_argument("--fail-on-missed-goals", action="store_true",
                        help="exit with 2 when a goal is missed")
    args = parser.parse_args()
    with open(args.results, encoding="utf-8") as file:
        results = Results(json.load(file)["benchmarks"])
    missed = print_goals(results)
    print(f"\n{missed} goal(s) missed")
    for error in results.errors:
        print(f"error: {error}", file=sys.stderr)
    if results.errors:
        return 1
    return 2 if missed and args.fail_on_missed_goals else 0


if __name__ == "__main__":
    sys.exit(main())
