"""The trades of a folder of trade files, read straight from the JSON, and the check that a
program started from the download lists and exports exactly those."""

import json
import sqlite3
from pathlib import Path
from typing import Callable


def trade_guids(folder: Path) -> list[str]:
    guids = []
    for path in sorted(Path(folder).glob("TradeDate_*.json")):
        document = json.loads(path.read_text(encoding="utf-8"))
        for trade in document if isinstance(document, list) else [document]:
            guids.append(trade["TradeGuid"])
    return guids


def has_non_ascii(folder: Path) -> bool:
    return any(any(ord(c) > 127 for c in path.read_text(encoding="utf-8"))
               for path in Path(folder).glob("TradeDate_*.json"))


# run(args) starts the program; data and database_arg are the folder and the database file as
# the program names them, database the file as this process reaches it. Returns the problems.
def check_list_and_export(run: Callable, data: str, expected: list[str], database: Path,
                          database_arg: str) -> list[str]:
    problems = []
    listed = run(["--data", data, "list", "--tsv"])
    out = listed.stdout.decode("utf-8", "replace")
    if listed.returncode != 0:
        problems.append(f"list exit {listed.returncode}: {listed.stderr!r}")
    rows = [line for line in out.splitlines() if line]
    if len(rows) != len(expected):
        problems.append(f"list shows {len(rows)} rows for {len(expected)} trades:\n{out}")
    for guid in expected:
        if sum(row.endswith("\t" + guid) for row in rows) != 1:
            problems.append(f"list does not show trade {guid} once:\n{out}")

    exported = run(["--data", data, "export", "--format", "sqlite", "--out", database_arg])
    if exported.returncode != 0:
        problems.append(f"export exit {exported.returncode}: {exported.stderr!r}")
    elif not database.is_file():
        problems.append(f"export wrote no {database}")
    else:
        db = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
        stored = [g for (g,) in db.execute("SELECT guid FROM trades ORDER BY trade_id")]
        db.close()
        if sorted(stored) != sorted(expected):
            problems.append(f"the database holds {stored}, the archive {expected}")
    return problems


def missing_files(home: Path, names) -> list[str]:
    return [f"the download has no {name}" for name in names if not (home / name).is_file()]
