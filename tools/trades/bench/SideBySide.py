#!/usr/bin/env python3
"""Every command of barterquill-trades beside the floor: a bare single-threaded loop that opens,
reads and closes each file of the same folder (trades_bare_loop), in the same run.

Usage: SideBySide.py --after PROGRAM [--before PROGRAM] --bare BARE_LOOP
                     [--trades 10000,100000] [--runs 3] [--folder DIR] [--commands list,...]

For each size it writes a generated archive (once; kept in --folder, default the temporary
folder) and then, RUNS times, runs the bare loop and each command of each program in turn
(bare, before, after --jobs 1, after), output to /dev/null. Prints one Markdown table per size:
the median wall time of each and its ratio to the bare loop's median of the same run, and the
ratio of CPU time (user and system, every thread) likewise. Taking turns spreads the load of
other work on the machine over all of them alike; where that load is heavy, the CPU ratio is
the steadier one.

The archive: a trader's trades over a long time, one file a trade and one in a hundred files
holding two trades of one second; half buy an item for currency 13, half sell one bought
earlier, one in eight is a swap of items with credits on one side; labels hold escaped quotes
and some are not ASCII; 400 partners.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import trade_layout

COMMANDS = {
    "list": ["list"],
    "find": ["find", "dragons"],
    "summary": ["summary"],
    "export-jsonl": ["export", "--format", "jsonl"],
    "check": ["check"],
    "journey": ["journey", "5-77"],
    "profit": ["profit"],
    "holdings": ["holdings"],
    "report": ["report"],
}


def trade_object(i, end, held):
    """One trade, as the plugin writes it: (JSON object text, updated holdings)."""
    partner = f"Epic|partner{i % 400:03d}|0" if i % 3 else f"Steam|7656119800{i % 400:07d}|0"
    label = (f"Dueling Dragons \\\"{i % 997}\\\"" if i % 5 else f"Titanium White Zomba \u00e9{i % 89}")
    instance = f"{i}-77"
    local_p, local_i, remote_p, remote_i = [""], [""], [""], [""]
    local_c, local_a, remote_c, remote_a = -1, 0, -1, 0
    kind = i % 8
    if kind in (0, 2, 4, 6) or not held:  # buy
        remote_p, remote_i = [label], [instance]
        local_c, local_a = 13, 100 + i % 900
        held.append((label, instance))
    elif kind == 7 and held:  # swap: one held item and credits for a new one
        given = held.pop(0)
        local_p, local_i = [given[0]], [given[1]]
        remote_p, remote_i = [label], [instance]
        local_c, local_a = 13, 20 + i % 50
        held.append((label, instance))
    else:  # sell
        given = held.pop(0)
        local_p, local_i = [given[0]], [given[1]]
        remote_c, remote_a = 13, 120 + i % 900

    def texts(values):
        return "[" + ", ".join(f'"{v}"' for v in values) + "]"

    return trade_layout.trade_object({
        ("Local", "Player"): '"Steam|76561198000000001|0"',
        ("Local", "Products"): texts(local_p),
        ("Local", "Instances"): texts(local_i),
        ("Local", "CurrencyId"): local_c,
        ("Local", "CurrencyAmount"): local_a,
        ("Remote", "Player"): f'"{partner}"',
        ("Remote", "Products"): texts(remote_p),
        ("Remote", "Instances"): texts(remote_i),
        ("Remote", "CurrencyId"): remote_c,
        ("Remote", "CurrencyAmount"): remote_a,
        ("Trade", "Guid"): f'"0000ABCD-{10000000 + i:08X}-00000003-00000004"',
        ("Trade", "GuidFormat"): '"EGuidFormats::UniqueObjectGuid"',
        ("Trade", "StartEpoch"): f'"{end - 90}"',
        ("Trade", "EndEpoch"): f'"{end}"',
    })


def generate(folder, trades):
    """Writes the archive of `trades` trades into `folder` unless it is there already."""
    marker = folder / ".complete"
    if marker.exists():
        return
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("TradeDate_*.json"):
        old.unlink()
    held = []
    i = 0
    end = 1600000000
    while i < trades:
        end += 37
        count = 2 if i % 97 == 96 and i + 1 < trades else 1
        objects = [trade_object(i + k, end, held) for k in range(count)]
        i += count
        text = "[\n" + ",\n".join(objects) + "\n]\n"
        (folder / f"TradeDate_{end}.json").write_bytes(text.encode("utf-8"))
    marker.write_text("")


def timed(argv):
    """(wall seconds, CPU seconds: user and system of the process and its threads)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    # check exits 1 when it reports something; anything else is a failure.
    if done.returncode not in (0, 1):
        sys.exit(f"{argv} exited {done.returncode}")
    return elapsed, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--after", required=True)
    parser.add_argument("--before")
    parser.add_argument("--bare", required=True)
    parser.add_argument("--trades", default="10000,100000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--folder", default=tempfile.gettempdir())
    parser.add_argument("--commands", default=",".join(COMMANDS))
    parser.add_argument("--json", help="also write every time measured to this file")
    args = parser.parse_args()

    programs = []
    if args.before:
        programs.append(("before", [args.before]))
    programs.append(("after --jobs 1", [args.after, "--jobs", "1"]))
    programs.append(("after", [args.after]))
    commands = args.commands.split(",")
    every = {}
    for trades in (int(t) for t in args.trades.split(",")):
        folder = Path(args.folder) / f"trades-side-by-side-{trades}"
        generate(folder, trades)
        files = sum(1 for _ in folder.glob("TradeDate_*.json"))
        times = {}
        for _ in range(args.runs):
            times.setdefault("bare", []).append(timed([args.bare, str(folder)]))
            for command in commands:
                for name, program in programs:
                    argv = program[:1] + ["--data", str(folder)] + program[1:] + COMMANDS[command]
                    times.setdefault((command, name), []).append(timed(argv))
        def median(key, which):
            return statistics.median(t[which] for t in times[key])

        bare, bare_cpu = median("bare", 0), median("bare", 1)
        every[trades] = {("|".join(k) if isinstance(k, tuple) else k): v for k, v in times.items()}
        print(f"\n{trades:,} trades in {files:,} files; bare loop {bare * 1000:.0f} ms wall, "
              f"{bare_cpu * 1000:.0f} ms CPU (medians of {args.runs})\n")
        print("| command | " + " | ".join(name for name, _ in programs) + " | " +
              " | ".join(f"{name} / bare" for name, _ in programs) + " | " +
              " | ".join(f"CPU {name} / bare" for name, _ in programs) + " |")
        print("|---" * (1 + 3 * len(programs)) + "|")
        for command in commands:
            walls = [median((command, name), 0) for name, _ in programs]
            cpus = [median((command, name), 1) for name, _ in programs]
            print(f"| {command} | " + " | ".join(f"{m * 1000:.0f} ms" for m in walls) + " | " +
                  " | ".join(f"{m / bare:.2f}×" for m in walls) + " | " +
                  " | ".join(f"{m / bare_cpu:.2f}×" for m in cpus) + " |")
        sys.stdout.flush()
    if args.json:
        Path(args.json).write_text(json.dumps(every, indent=1))


if __name__ == "__main__":
    main()
