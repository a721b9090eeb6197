"""`export --format sqlite` of one archive by the Linux program and by the Windows program
under Wine: the two databases must hold the same schema and, table by table and view by view,
the same rows with the same types.

usage: SqliteSameCheck.py LINUX_PROGRAM WINDOWS_PROGRAM ARCHIVE_FOLDER SCRATCH
Exits 77 (skipped) when the Linux program is not there. The Windows program runs in the Wine
prefix named by WINEPREFIX.
"""

import os
import shutil
import sqlite3
import subprocess
import sys
from pathlib import Path

SKIP = 77


def export(command: list[str], archive: str, out: str) -> None:
    done = subprocess.run([*command, "--data", archive, "export", "--format", "sqlite", "--out",
                           out], stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    if done.returncode != 0:
        raise RuntimeError(f"{command} exit {done.returncode}: {done.stderr!r}")


def contents(path: Path) -> dict:
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    schema = db.execute(
        "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name").fetchall()
    found = {"schema": schema}
    for kind, name, _, _ in schema:
        if kind in ("table", "view"):
            columns = [row[1] for row in db.execute(f'PRAGMA table_info("{name}")')]
            typed = ", ".join(f'"{c}", typeof("{c}")' for c in columns)
            order = ", ".join(str(i + 1) for i in range(len(columns)))
            found[f"{kind} {name}"] = db.execute(
                f'SELECT {typed} FROM "{name}" ORDER BY {order}').fetchall()
    db.close()
    return found


def main(linux: Path, windows: Path, archive: Path, scratch: Path) -> int:
    if not linux.is_file():
        print(f"skipped: no Linux program at {linux} (build the linux preset first)")
        return SKIP
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    export([str(linux)], str(archive), str(scratch / "linux.db"))
    wine = os.environ.get("P_WINE64", "/usr/lib/wine/wine64")
    export([wine, str(windows)], "Z:" + str(archive).replace("/", "\\"),
           "Z:" + str(scratch / "windows.db").replace("/", "\\"))

    on_linux = contents(scratch / "linux.db")
    on_windows = contents(scratch / "windows.db")
    problems = []
    for key in sorted(set(on_linux) | set(on_windows)):
        a, b = on_linux.get(key), on_windows.get(key)
        if a != b:
            problems.append(f"{key} differs:\n  Linux:   {a}\n  Windows: {b}")
    if len(on_linux.get("table trades", [])) == 0:
        problems.append("the Linux database holds no trade: the comparison shows nothing")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    rows = sum(len(v) for k, v in on_linux.items() if k != "schema")
    print(f"same schema and rows ({rows} rows in {len(on_linux) - 1} tables and views)")
    return 0


if __name__ == "__main__":
    sys.exit(main(*(Path(a) for a in sys.argv[1:5])))
