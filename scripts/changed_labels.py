#!/usr/bin/env python3
"""Reads changed paths (one per line) and prints the test labels that can see them, one line,
space-separated; `all` when a path lies outside every layer (the build, a script). The layers'
labels are the mutation check's (scripts/mutate.py); the tests' own folders name their labels."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutate  # noqa: E402

# Tests by folder: a change to a test runs its own area's tests; the shared fixtures run those of
# every area that uses them.
TEST_LABELS = {
    "tests/unit/": "unit",
    "tests/module/": "module",
    "tests/control/": "control",
    "tests/scenarios/": "replay",
    "tests/fuzz/": "fuzz",
    "tests/trades/": "trades",
    "tests/docs/": "docs",
    "tests/mutate/": "unit",
    "tests/package/": "",  # the download and the Windows program: legs mingw and download
    "tests/mutants/": "",
    "tests/support/": "unit module control fuzz trades",
    "examples/": "replay docs",
    "host/": "unit module control replay fuzz trades",
    "bench/": "",
    "tools/trades/bench/": "",
}
# Pages and texts: the checks of the documents.
DOCS_SUFFIXES = (".md", ".txt")


def labels_of(path):
    if path.endswith(DOCS_SUFFIXES) and not path.startswith("tests/") and \
            Path(path).name != "CMakeLists.txt":
        return ["docs"]
    best = max((p for p in TEST_LABELS if path.startswith(p)), key=len, default="")
    if best:
        return TEST_LABELS[best].split()
    if path.startswith(mutate.SWEPT):
        return mutate.labels_of(path) or None
    return None


def main():
    labels = []
    for path in (line.strip() for line in sys.stdin):
        if not path:
            continue
        found = labels_of(path)
        if found is None:
            print("all")
            return 0
        labels += [label for label in found if label not in labels]
    print(" ".join(labels))
    return 0


if __name__ == "__main__":
    sys.exit(main())
