#!/usr/bin/env python3
"""Fails when a layer of barterquill-trades includes what lies above it or beside it.

The reading layer (tools/trades/reading) may include only itself, tools/common and the module's
TradeFileFormat.h: nothing of the command line, the page, the SQLite export, the program or the
simulated host. Each front end (cli, report, sqlite) may include reading, tools/common and itself,
never another front end. Only the program joins them. Run from anywhere; exits 1 and names each
offending line.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
TRADES = ROOT / "tools" / "trades"
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')

# What each layer's files may include with quotes, by the include's first path part ("reading/..."),
# or by its whole name for a file outside the tool.
ALLOWED = {
    "reading": {"reading", "toolcommon", "TradeFileFormat.h"},
    "cli": {"cli", "reading", "toolcommon", "TradeFileFormat.h"},
    "report": {"report", "reading", "toolcommon", "TradeFileFormat.h"},
    "sqlite": {"sqlite", "reading", "toolcommon", "TradeFileFormat.h"},
    "program": {"program", "cli", "report", "sqlite", "reading", "toolcommon",
                "TradeFileFormat.h"},
}
# System headers that would tie a layer to something it must not know.
FORBIDDEN_SYSTEM = {
    "reading": ("sqlite3.h", "iostream", "ostream", "sstream", "windows.h"),
    "report": ("sqlite3.h",),
    "cli": ("sqlite3.h",),
}


def problems_in(layer, path):
    found = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        name = match.group(1)
        quoted = '"' in line.split("include", 1)[1].split(name)[0]
        if quoted:
            head = name.split("/", 1)[0] if "/" in name else name
            if head not in ALLOWED[layer]:
                found.append("%s:%d: the %s layer includes \"%s\"" %
                             (path.relative_to(ROOT), number, layer, name))
        elif name in FORBIDDEN_SYSTEM.get(layer, ()):
            found.append("%s:%d: the %s layer includes <%s>" %
                         (path.relative_to(ROOT), number, layer, name))
    return found


def main():
    found = []
    checked = 0
    for layer in ALLOWED:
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
        print("layers: %d include(s) cross a layer" % len(found), file=sys.stderr)
        return 1
    print("layers: %d files of tools/trades keep to their layers" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
