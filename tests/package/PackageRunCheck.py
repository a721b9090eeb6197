"""The Windows download as a player gets it: the zip unpacked into a folder whose path is not
ASCII, in a new Wine prefix whose user profile name has accented and CJK letters, the trade
files in that user's host data folder (%APPDATA%\\bakkesmod\\bakkesmod\\data\\Barterquill).
From there the program lists every trade of the archive and exports them to SQLite.

usage: PackageRunCheck.py ZIP ARCHIVE_FOLDER SCRATCH
"""

import shutil
import sqlite3
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from trade_archive import trade_guids  # noqa: E402
from wine_player import WinePlayer  # noqa: E402

USER = "Zoë李"
FOLDER = "Spieler Zoë 李"


def main(zip_path: Path, archive: Path, scratch: Path) -> int:
    expected = trade_guids(archive)
    if not expected:
        print(f"no trades in {archive}")
        return 1
    problems = []
    if not any(any(ord(c) > 127 for c in p.read_text(encoding="utf-8"))
               for p in archive.glob("TradeDate_*.json")):
        problems.append(f"no trade in {archive} holds a non-ASCII label: the archive is not "
                        "the one this test is for")
    with WinePlayer(scratch / "wine", USER) as player:
        home = player.unpack(zip_path, player.profile / "Downloads" / FOLDER)
        program = home / "barterquill-trades.exe"
        for name in ("GUIDE.txt", "licences/sqlite.txt", "licences/nlohmann-json.txt"):
            if not (home / name).is_file():
                problems.append(f"the download has no {name}")
        shutil.copytree(archive, player.host_data)
        data = player.windows_path(player.host_data)

        listed = player.run(program, ["--data", data, "list", "--tsv"])
        out = listed.stdout.decode("utf-8", "replace")
        if listed.returncode != 0:
            problems.append(f"list exit {listed.returncode}: {listed.stderr!r}")
        rows = [line for line in out.splitlines() if line]
        if len(rows) != len(expected):
            problems.append(f"list shows {len(rows)} rows for {len(expected)} trades:\n{out}")
        for guid in expected:
            if sum(row.endswith("\t" + guid) for row in rows) != 1:
                problems.append(f"list does not show trade {guid} once:\n{out}")

        database = player.profile / "Documents" / f"{FOLDER}.db"
        database.parent.mkdir(parents=True, exist_ok=True)
        exported = player.run(
            program,
            ["--data", data, "export", "--format", "sqlite", "--out",
             player.windows_path(database)])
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

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(expected)} trades listed and exported from {program}")
    return 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])))
