#!/usr/bin/env python3
"""Reads what `barterquill-trades export` wrote for the hostile-label archive back through
Python's own csv and json modules and compares every field, byte for byte, with the labels the
test put into the trade files (expected.json, texts as hex).

Byte fidelity: CSV carries label bytes unchanged, so the file is decoded as UTF-8 with
surrogateescape; JSON Lines writes each byte that is not UTF-8 as \\uDCxx, which json.loads turns
into the same lone surrogate. Either way .encode("utf-8", "surrogateescape") gives the bytes.

Usage: ExportRoundTripCheck.py FOLDER   (holds expected.json, items.csv, items.jsonl)
"""
import csv
import json
import pathlib
import sys

FIELDS = ("direction", "label", "instance_id", "partner", "guid")


def raw(text):
    return text.encode("utf-8", "surrogateescape")


def main():
    folder = pathlib.Path(sys.argv[1])
    expected = [
        {k: bytes.fromhex(row[k]) if k != "direction" else row[k].encode() for k in FIELDS}
        for row in json.loads((folder / "expected.json").read_text(encoding="ascii"))
    ]
    if not expected:
        print("expected.json lists no items: the export test did not run its archive")
        return 1

    csv_bytes = (folder / "items.csv").read_bytes()
    with open(folder / "items.csv", newline="", encoding="utf-8", errors="surrogateescape") as f:
        csv_rows = [{k: raw(row[k]) for k in FIELDS} for row in csv.DictReader(f, strict=True)]

    jsonl_bytes = (folder / "items.jsonl").read_bytes()
    lines = jsonl_bytes.split(b"\n")
    failures = []
    if lines[-1] != b"":
        failures.append("items.jsonl does not end with a line feed")
    # Strict UTF-8: the escapes must keep every line plain UTF-8 text.
    jsonl_rows = [{k: raw(json.loads(line.decode("utf-8"))[k]) for k in FIELDS}
                  for line in lines[:-1]]

    if not csv_bytes.endswith(b"\r\n"):
        failures.append("items.csv records do not end with CR LF")
    for name, rows in (("csv", csv_rows), ("jsonl", jsonl_rows)):
        if len(rows) != len(expected):
            failures.append(f"{name}: {len(rows)} rows, expected {len(expected)}")
        for i, (got, want) in enumerate(zip(rows, expected)):
            for key in FIELDS:
                if got[key] != want[key]:
                    failures.append(f"{name} row {i + 1} {key}: got {got[key]!r}, want {want[key]!r}")

    for failure in failures:
        print(failure)
    print(f"{len(expected)} items compared through csv and json: "
          f"{'FAILED' if failures else 'all bytes equal'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
