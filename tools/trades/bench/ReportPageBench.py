#!/usr/bin/env python3
"""Benchmark of the report page in headless Chromium: a page of N trades (default 10,000) written
by barterquill-trades from a generated folder like trades_benchmark's, opened from file:// again
and again. Measures the time until the page is usable (its script has run and the first page of
rows is on screen), then filtering, sorting and paging as the page's own clock sees them. Prints
the median and range of each over the runs.

usage: ReportPageBench.py --program build/bench/bin/barterquill-trades [--trades 10000] [--runs 7]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "tests", "trades", "report"))
from chromium_page import Browser  # noqa: E402
import trade_layout  # noqa: E402


def generate(folder, count):
    """The layout trades_benchmark writes: one trade per file, 50 partners, an escaped quote."""
    for i in range(count):
        end = 1690000000 + 37 * i
        obj = trade_layout.trade_object({
            ("Local", "Player"): '"Steam|76561190000000001|0"',
            ("Local", "Products"): '["Octane: Titanium White %d", "Zomba wheels"]' % i,
            ("Local", "Instances"): '["%d-1", "%d-2"]' % (i, i),
            ("Local", "CurrencyId"): -1,
            ("Local", "CurrencyAmount"): 0,
            ("Remote", "Player"): '"Epic|partner%d|0"' % (i % 50),
            ("Remote", "Products"): '["Dueling Dragons \\"%d\\""]' % i,
            ("Remote", "Instances"): '["%d-3"]' % i,
            ("Remote", "CurrencyId"): 13,
            ("Remote", "CurrencyAmount"): 100 + i % 900,
            ("Trade", "Guid"): '"0000ABCD-%d-00000003-00000004"' % (10000000 + i),
            ("Trade", "GuidFormat"): '"EGuidFormats::UniqueObjectGuid"',
            ("Trade", "StartEpoch"): '"%d"' % (end - 90),
            ("Trade", "EndEpoch"): '"%d"' % end,
        })
        with open(os.path.join(folder, "TradeDate_%d.json" % end), "w") as out:
            out.write("[\n" + obj + "\n]\n")


def timed(browser, action):
    """Milliseconds the page's own clock gives `action`, a statement run synchronously."""
    return browser.evaluate("(() => { const t = performance.now(); %s; return performance.now() - t;"
                            " })()" % action)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--trades", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--chromium")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="report-page-bench-") as work:
        data = os.path.join(work, "data")
        os.mkdir(data)
        generate(data, args.trades)
        page = os.path.join(work, "report.html")
        started = time.monotonic()
        subprocess.run([args.program, "--data", data, "report", "--out", page], check=True)
        write_ms = (time.monotonic() - started) * 1000
        url = "file://" + urllib.parse.quote(page)
        figures = {name: [] for name in ("load to usable (wall)", "load event (page clock)",
                                         "DOMContentLoaded, script run (page clock)", "filter to one label",
                                         "filter cleared", "sort by partner", "next page")}
        with Browser(args.chromium) as browser:
            for run in range(args.runs + 1):
                started = time.monotonic()
                browser.open(url)
                wall = (time.monotonic() - started) * 1000
                rows = browser.evaluate("document.querySelectorAll('#trade-rows tr').length")
                if rows != min(args.trades, 100):
                    raise SystemExit("page not usable: %d rows" % rows)
                navigation = browser.evaluate(
                    "(() => { const n = performance.getEntriesByType('navigation')[0];"
                    " return [n.loadEventEnd, n.domContentLoadedEventEnd]; })()")
                box = ("const b = document.getElementById('trade-filter'); b.value = %s;"
                       " b.dispatchEvent(new Event('input'))")
                one = timed(browser, box % '"Titanium White 4242"')
                matched = browser.evaluate("document.querySelectorAll('#trade-rows tr').length")
                if matched != 1:
                    raise SystemExit("filter left %d rows" % matched)
                cleared = timed(browser, box % '""')
                sort = timed(browser, "document.querySelector('th button[data-column=\"1\"]').click()")
                page_ms = timed(browser, "document.getElementById('page-next').click()")
                if run == 0:
                    continue  # the first run warms the browser's caches
                for name, value in zip(figures, (wall, navigation[0], navigation[1], one, cleared,
                                                 sort, page_ms)):
                    figures[name].append(value)
        size = os.path.getsize(page)

    print("page of %d trades: %.1f MiB, written in %.0f ms; %d runs after one warm-up"
          % (args.trades, size / 1048576, write_ms, args.runs))
    print("| measure | median | range |\n|---|---|---|")
    for name, values in figures.items():
        print("| %s | %.0f ms | %.0f-%.0f ms |" % (name, statistics.median(values), min(values),
                                                    max(values)))


if __name__ == "__main__":
    main()
