"""The players' Linux download runs on any x86-64 Linux: unpacked into a fresh folder whose path is
not ASCII, its program needs no library beyond the C library (best none at all: a static program)
and no glibc symbol newer than 2.31; started with an empty environment it works, and it lists a
trade archive, named or found inside a Proton prefix of the player's home.

usage: StandaloneCheck.py TGZ SCRATCH
"""

import re
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

OLDEST_GLIBC = (2, 31)
ARCHIVE = Path(__file__).resolve().parent.parent / "scenarios/golden/an-evening-of-trades/files"
FOLDER = "Spieler Zoë 李"


def linking_problems(program: Path) -> list:
    dynamic = subprocess.run(["readelf", "--dynamic", "--wide", str(program)],
                             capture_output=True, text=True, check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
    problems = [f"needs {lib}" for lib in needed
                if not re.fullmatch(r"libc\.so\.6|ld-linux-x86-64\.so\.2", lib)]
    symbols = subprocess.run(["objdump", "-T", str(program)], capture_output=True, text=True,
                             check=False).stdout
    versions = {tuple(int(n) for n in v.split(".")) for v in re.findall(r"GLIBC_([0-9.]+)", symbols)}
    problems += [f"asks for GLIBC_{'.'.join(map(str, v))}" for v in sorted(versions)
                 if v > OLDEST_GLIBC]
    if not needed:
        ldd = subprocess.run(["ldd", str(program)], capture_output=True, text=True, check=False)
        said = (ldd.stdout + ldd.stderr).strip()
        if "statically linked" not in said and "not a dynamic executable" not in said:
            problems.append(f"no library named, yet ldd says {said!r}")
        print(f"{program.name}: {said}")
    else:
        print(f"{program.name}: needs {', '.join(needed)}; newest glibc asked "
              f"{'.'.join(map(str, max(versions))) if versions else 'none'}")
    return problems


def main(tgz: Path, scratch: Path) -> int:
    scratch = scratch.resolve()
    folder = scratch / FOLDER
    shutil.rmtree(scratch, ignore_errors=True)
    folder.mkdir(parents=True)
    with tarfile.open(tgz) as t:
        t.extractall(folder)
    (home,) = folder.iterdir()
    program = home / "barterquill-trades"
    problems = linking_problems(program)

    # No PATH, no HOME, no locale: what a bare start from another launcher gives.
    version = subprocess.run([str(program), "--version"], env={}, capture_output=True, text=True)
    if version.returncode != 0 or not version.stdout.startswith("barterquill-trades "):
        problems.append(f"--version with an empty environment: {version.returncode} "
                        f"{version.stdout!r} {version.stderr!r}")
    listed = subprocess.run([str(program), "--data", str(ARCHIVE), "--tsv", "list"], env={},
                            cwd=scratch, capture_output=True, text=True)
    trades = len(list(ARCHIVE.glob("TradeDate_*.json")))
    rows = listed.stdout.splitlines()[1:]
    if listed.returncode != 0 or len(rows) != trades:
        problems.append(f"list: exit {listed.returncode}, {len(rows)} rows for {trades} trades: "
                        f"{listed.stderr!r}")
    # A Linux player's archive where Proton keeps it, found from an unrelated folder.
    home = scratch / "home"
    data = (home / ".local/share/Steam/steamapps/compatdata/252950/pfx/drive_c/users/steamuser"
            / "AppData/Roaming/bakkesmod/bakkesmod/data/Barterquill")
    shutil.copytree(ARCHIVE, data)
    elsewhere = scratch / "elsewhere"
    elsewhere.mkdir()
    found = subprocess.run([str(program), "--tsv", "list"], env={"HOME": str(home)},
                           cwd=elsewhere, capture_output=True, text=True)
    if found.returncode != 0 or len(found.stdout.splitlines()[1:]) != trades \
            or str(data) not in found.stderr:
        problems.append(f"list in a home with a Proton prefix: exit {found.returncode}, "
                        f"{found.stdout!r} {found.stderr!r}")
    for problem in problems:
        print(f"{tgz}: {problem}")
    if not problems:
        print(f"{tgz}: stands alone and lists {trades} trades")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2])))
