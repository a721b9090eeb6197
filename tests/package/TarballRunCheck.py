"""The Linux download as a player gets it: the .tar.gz unpacked into a folder whose path is not
ASCII; the program there lists every trade of the archive and exports them to SQLite.

usage: TarballRunCheck.py TGZ ARCHIVE_FOLDER SCRATCH
"""

import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from trade_archive import check_list_and_export, has_non_ascii, missing_files, trade_guids  # noqa: E402

FOLDER = "Spieler Zoë 李"


def main(tgz: Path, archive: Path, scratch: Path) -> int:
    expected = trade_guids(archive)
    if not expected or not has_non_ascii(archive):
        print(f"{archive} holds no trade with a non-ASCII label: not the archive this test is for")
        return 1
    folder = scratch / FOLDER
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    with tarfile.open(tgz) as t:
        tops = {Path(name).parts[0] for name in t.getnames()}
        t.extractall(folder)
    if len(tops) != 1:
        print(f"{tgz} should hold one folder, holds {sorted(tops)}")
        return 1
    home = folder / tops.pop()
    program = home / "barterquill-trades"
    # What the program carries, and its licences, differ by build: SbomCheck.py holds them to
    # the bill of materials.
    problems = missing_files(home, ["barterquill-trades", "GUIDE.txt", "LICENSE.txt",
                                    "barterquill-trades.spdx.json"])
    if not problems:
        database = home / f"{FOLDER}.db"
        problems += check_list_and_export(
            lambda args: subprocess.run([str(program), *args], cwd=home,
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=120),
            str(archive), expected, database, str(database))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(expected)} trades listed and exported by {program}")
    return 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])))
