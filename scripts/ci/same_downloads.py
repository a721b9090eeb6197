#!/usr/bin/env python3
"""Compares the downloads of two builds byte for byte: every download and SHA256SUMS of the
first folder must stand in the second with the same bytes. Where two differ, diffoscope (Debian's
diffoscope-minimal) says where, down to the entry of the archive, and the check fails.

usage: same_downloads.py FIRST_DIR SECOND_DIR
"""

import filecmp
import shutil
import subprocess
import sys
from pathlib import Path


def main(first: Path, second: Path) -> int:
    names = sorted(p.name for p in first.iterdir()
                   if p.name == "SHA256SUMS" or p.name.startswith("barterquill-trades-"))
    if not names:
        print(f"{first} holds no download")
        return 1
    differing = []
    for name in names:
        other = second / name
        if not other.is_file():
            print(f"{name}: made by the first build only")
            differing.append(name)
        elif not filecmp.cmp(first / name, other, shallow=False):
            print(f"{name}: the two builds differ")
            differing.append(name)
        else:
            print(f"{name}: the same bytes")
    for name in differing:
        if name == "SHA256SUMS" or not (second / name).is_file():
            continue
        if shutil.which("diffoscope") is None:
            print("diffoscope is not installed: scripts/ci/install.sh installs it")
            continue
        # diffoscope exits 1 when it finds a difference, which is known here.
        subprocess.run(["diffoscope", "--text", "-", "--max-text-report-size", "200000",
                        str(first / name), str(second / name)], check=False)
    return 1 if differing else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2])))
