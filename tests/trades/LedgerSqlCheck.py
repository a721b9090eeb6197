#!/usr/bin/env python3
"""Asks the SQLite databases that `barterquill-trades export --format sqlite` wrote for the
ledger test's archives the same questions that the test asked the commands, through SQL over the
views journeys, profit and holdings, and compares every answer with the commands' own (their
JSON Lines output beside each database); then the tables trades and items themselves, column by
column, with the trades the test wrote. Where the test left the file `identity` (an archive in
one currency whose chains all start from a purchase), it also checks the conservation identity in
SQL alone: the realized gain of the view profit is the currency received less given, plus the
cost the view holdings hold, to the unit.

Usage: LedgerSqlCheck.py FOLDER   (one subfolder per archive, each with answers/)
"""
import datetime
import json
import pathlib
import sqlite3
import sys
import zoneinfo

PROFIT = ("instance_id", "label", "acquired_time", "acquired_epoch", "acquired_from",
          "cost_currency_id", "cost", "cost_basis", "disposed_time", "disposed_epoch",
          "disposed_to", "proceeds_currency_id", "proceeds", "held_seconds", "gain", "note",
          "carried_to")
HOLDINGS = ("instance_id", "label", "acquired_time", "acquired_epoch", "acquired_from",
            "cost_currency_id", "cost", "cost_basis", "note")
JOURNEY = ("instance_id", "label", "end_time", "end_epoch", "direction", "partner",
           "other_items", "other_currency_id", "other_currency_amount", "cost_currency_id", "cost",
           "cost_basis", "note")
TRADES = ("trade_id", "file", "index_in_file", "end_epoch", "end_time", "start_epoch", "guid",
          "guid_format", "local_player", "partner", "items_given", "items_received",
          "given_currency_id", "given_currency_amount", "received_currency_id",
          "received_currency_amount")
ITEMS = ("trade_id", "direction", "position", "label", "instance_id")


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


def iso(epoch, zone):
    return datetime.datetime.fromtimestamp(epoch, zone).isoformat().replace("+00:00", "Z")


def check_tables(name, answers, db, failures):
    """The tables trades and items column by column against the trades the test wrote, end
    times in UTC; and the export made under --local in Asia/Kolkata, when there is one."""
    wanted = json.loads((answers / "tables.json").read_text(encoding="utf-8"))
    for row in wanted["trades"]:
        row["end_time"] = iso(row["end_epoch"], datetime.timezone.utc)
    compare(failures, f"{name} trades",
            rows(db, f"SELECT {', '.join(TRADES)} FROM trades ORDER BY trade_id"),
            wanted["trades"], TRADES)
    compare(failures, f"{name} items",
            rows(db, f"SELECT {', '.join(ITEMS)} FROM items ORDER BY item_id"),
            wanted["items"], ITEMS)
    local = answers / "local-kolkata.db"
    if not local.is_file():
        return len(wanted["trades"]) + len(wanted["items"])
    kolkata = zoneinfo.ZoneInfo("Asia/Kolkata")
    for row in wanted["trades"]:
        row["end_time"] = iso(row["end_epoch"], kolkata)
    local_db = sqlite3.connect(f"file:{local}?mode=ro", uri=True)
    compare(failures, f"{name} trades under --local",
            rows(local_db, "SELECT trade_id, end_time FROM trades ORDER BY trade_id"),
            wanted["trades"], ("trade_id", "end_time"))
    local_db.close()
    return 2 * len(wanted["trades"]) + len(wanted["items"])


def check(answers, failures):
    name = answers.parent.name
    db = sqlite3.connect(f"file:{answers / 'trades.db'}?mode=ro", uri=True)

    profit = rows(db, f"SELECT {', '.join(PROFIT)}, split, unpriced FROM profit "
                      "ORDER BY disposed_item_id")
    want = jsonl(answers / "profit.jsonl")
    compare(failures, f"{name} profit", profit, want, PROFIT)
    # The flags say in numbers what the note says in words.
    for i, row in enumerate(profit):
        if bool(row["split"]) != ("split" in row["note"]):
            failures.append(f"{name} profit row {i + 1}: split {row['split']}, note {row['note']!r}")
        no_gain = row["cost"] is None or (row["proceeds"] is None and row["carried_to"] is None)
        if bool(row["unpriced"]) != no_gain:
            failures.append(f"{name} profit row {i + 1}: unpriced {row['unpriced']}")
        # A row gains, carries its cost on, or is counted unpriced: never none of the three
        # (a cost and proceeds in two currencies).
        if row["gain"] is None and row["carried_to"] is None and not row["unpriced"]:
            failures.append(f"{name} profit row {i + 1}: no gain, no cost carried, yet priced")

    holdings = rows(db, f"SELECT {', '.join(HOLDINGS)}, split, unpriced FROM holdings "
                        "ORDER BY acquired_item_id")
    compare(failures, f"{name} holdings", holdings, jsonl(answers / "holdings.jsonl"), HOLDINGS)
    for i, row in enumerate(holdings):
        if bool(row["unpriced"]) != (row["cost_basis"] == "none"):
            failures.append(f"{name} holdings row {i + 1}: unpriced {row['unpriced']}")

    identity = answers / "identity"
    if identity.exists():
        realized = db.execute("SELECT sum(gain) FROM profit").fetchone()[0]
        net = db.execute("SELECT total(received_currency_amount) - total(given_currency_amount) "
                         "FROM trades").fetchone()[0]
        held = db.execute("SELECT sum(cost) FROM holdings").fetchone()[0]
        if realized != int(net) + held or str(realized) != identity.read_text().strip():
            failures.append(f"{name}: realized gain {realized} in SQL, currency received less "
                            f"given {int(net)}, cost held {held}; the command's realized gain "
                            f"{identity.read_text().strip()}")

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
    tables = check_tables(name, answers, db, failures)
    return len(profit) + len(holdings) + len(journeys) + tables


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
