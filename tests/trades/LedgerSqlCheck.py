#!/usr/bin/env python3
"""Asks the SQLite databases that `barterquill-trades export --format sqlite` wrote for the
ledger test's archives the same questions that the test asked the commands, through SQL over the
views journeys, profit and holdings, and compares every answer with the commands' own (their
JSON Lines output beside each database).

Usage: LedgerSqlCheck.py FOLDER   (one subfolder per archive, each with answers/)
"""
import json
import pathlib
import sqlite3
import sys

PROFIT = ("instance_id", "label", "acquired_time", "acquired_epoch", "acquired_from",
          "cost_currency_id", "cost", "disposed_time", "disposed_epoch", "disposed_to",
          "proceeds_currency_id", "proceeds", "held_seconds", "gain")
HOLDINGS = ("instance_id", "label", "acquired_time", "acquired_epoch", "acquired_from",
            "cost_currency_id", "cost")
JOURNEY = ("instance_id", "label", "end_time", "end_epoch", "direction", "partner",
           "other_items", "other_currency_id", "other_currency_amount")


def note(split, unpriced):
    return ", ".join(word for word, on in (("split", split), ("unpriced", unpriced)) if on)


def jsonl(path):
    return [json.loads(line) for line in path.read_text(encoding="utf-8").splitlines()]


def rows(db, sql):
    cursor = db.execute(sql)
    names = [c[0] for c in cursor.description]
    return [dict(zip(names, row)) for row in cursor]


def compare(failures, where, got, want, keys):
    if len(got) != len(want):
        failures.append(f"{where}: SQL gives {len(got)} rows, the command {len(want)}")
    for i, (g, w) in enumerate(zip(got, want)):
        for key in keys:
            if g[key] != w[key]:
                failures.append(f"{where} row {i + 1} {key}: SQL {g[key]!r}, command {w[key]!r}")


def check(answers, failures):
    name = answers.parent.name
    db = sqlite3.connect(f"file:{answers / 'trades.db'}?mode=ro", uri=True)

    profit = rows(db, f"SELECT {', '.join(PROFIT)}, split, unpriced FROM profit "
                      "ORDER BY disposed_item_id")
    for row in profit:
        row["note"] = note(row["split"], row["unpriced"])
    compare(failures, f"{name} profit", profit, jsonl(answers / "profit.jsonl"), PROFIT + ("note",))

    holdings = rows(db, f"SELECT {', '.join(HOLDINGS)}, split, unpriced FROM holdings "
                        "ORDER BY acquired_item_id")
    for row in holdings:
        row["note"] = note(row["split"], row["unpriced"])
    compare(failures, f"{name} holdings", holdings, jsonl(answers / "holdings.jsonl"),
            HOLDINGS + ("note",))

    # One journey per instance, instances in order of first sight, steps in archive order.
    wanted = jsonl(answers / "journeys.jsonl")
    instances = list(dict.fromkeys(row["instance_id"] for row in wanted))
    steps = rows(db, f"SELECT {', '.join(JOURNEY)} FROM journeys ORDER BY item_id")
    journeys = []
    for instance in instances:
        for step in steps:
            if step["instance_id"] == instance:
                step = dict(step)
                step["other_items"] = step["other_items"] or "-"
                journeys.append(step)
    compare(failures, f"{name} journeys", journeys, wanted, JOURNEY)
    return len(profit) + len(holdings) + len(journeys)


def main():
    folders = sorted(pathlib.Path(sys.argv[1]).glob("*/answers"))
    if not folders:
        print("no archives with answers: the ledger test did not run")
        return 1
    failures = []
    compared = sum(check(answers, failures) for answers in folders)
    for failure in failures:
        print(failure)
    print(f"{len(folders)} archives, {compared} rows asked through SQL: "
          f"{'FAILED' if failures else 'the same answers as the commands'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
