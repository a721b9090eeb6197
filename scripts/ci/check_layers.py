#!/usr/bin/env python3
"""Fails when a layer of barterquill-trades includes a system header it must not know.

The build keeps the layers' own includes: each layer has its own include root, so a quoted
include of a layer above or beside does not compile (the test trades.layers shows it). What the
build cannot say is which system headers a layer uses, since every layer finds them: the ledger
and the archive layers write to no stream and know no SQLite nor Windows, and the page and the
command line know no SQLite. Run from anywhere; exits 1 and names each offending line.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
TRADES = ROOT / "tools" / "trades"
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')

# System headers that would tie a layer to something it must not know.
FORBIDDEN_SYSTEM = {
    "ledger": ("sqlite3.h", "iostream", "ostream", "sstream", "windows.h"),
    "archive": ("sqlite3.h", "iostream", "ostream", "sstream", "windows.h"),
    "report": ("sqlite3.h",),
    "cli": ("sqlite3.h",),
}


def problems_in(layer, path):
    found = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = SYSTEM_INCLUDE.match(line)
        if match and match.group(1) in FORBIDDEN_SYSTEM[layer]:
            found.append("%s:%d: the %s layer includes <%s>" %
                         (path.relative_to(ROOT), number, layer, match.group(1)))
    return found


def main():
    found = []
    checked = 0
    for layer in FORBIDDEN_SYSTEM:
        folder = TRADES / layer
        if not folder.is_dir():
            found.append("tools/trades/%s is missing" % layer)
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix in (".cpp", ".h"):
                checked += 1
                found.extend(problems_in(layer, path))
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print("layers: %d system include(s) a layer must not use" % len(found), file=sys.stderr)
        return 1
    print("layers: %d files of tools/trades keep to their system headers" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
