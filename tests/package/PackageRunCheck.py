"""The Windows download as a player gets it: the zip unpacked into a folder whose path is not
ASCII, in a new Wine prefix whose user profile name has accented and CJK letters, the trade
files in that user's host data folder (%APPDATA%\\bakkesmod\\bakkesmod\\data\\Barterquill).
From there the program lists every trade of the archive and exports them to SQLite.

usage: PackageRunCheck.py ZIP ARCHIVE_FOLDER SCRATCH
"""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from trade_archive import check_list_and_export, has_non_ascii, missing_files, trade_guids  # noqa: E402
from wine_player import WinePlayer  # noqa: E402

USER = "Zoë李"
FOLDER = "Spieler Zoë 李"


def main(zip_path: Path, archive: Path, scratch: Path) -> int:
    expected = trade_guids(archive)
    if not expected or not has_non_ascii(archive):
        print(f"{archive} holds no trade with a non-ASCII label: not the archive this test is for")
        return 1
    with WinePlayer(scratch / "wine", USER) as player:
        home = player.unpack(zip_path, player.profile / "Downloads" / FOLDER)
        program = home / "barterquill-trades.exe"
        problems = missing_files(home, ["barterquill-trades.exe", "GUIDE.txt", "LICENSE.txt",
                                        "licences/sqlite.txt", "licences/nlohmann-json.txt",
                                        "licences/simdjson.txt", "licences/apache-2.0.txt"])
        shutil.copytree(archive, player.host_data)
        database = player.profile / "Documents" / f"{FOLDER}.db"
        database.parent.mkdir(parents=True, exist_ok=True)
        problems += check_list_and_export(
            lambda args: player.run(program, args), player.windows_path(player.host_data),
            expected, database, player.windows_path(database))

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(expected)} trades listed and exported by {program}")
    return 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])))
