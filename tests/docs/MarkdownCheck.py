#!/usr/bin/env python3
"""Holds the repository's Markdown files to what a reader relies on.

    MarkdownCheck.py links ROOT       every relative link reaches a file (and its heading)
    MarkdownCheck.py tables ROOT      no two-column table gives one key twice
    MarkdownCheck.py front-door ROOT  README.md is short and shows its two commands near the top
    MarkdownCheck.py selftest         each check fails on a planted fault

Exits 1 and names each problem as FILE:LINE: ...
"""
import os
import pathlib
import re
import sys
import tempfile
import urllib.parse

FRONT_DOOR_LINES = 200
COMMANDS_WITHIN = 40
FRONT_DOOR_COMMANDS = ("bash scripts/run.sh", "bash scripts/test.sh")

# Folders that hold no documents of the project: builds, caches, version control.
SKIPPED_DIRS = {".git", "build", "out", "__pycache__", "node_modules"}

FENCE = re.compile(r"^\s{0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target "title") and ![alt](target), the text holding at most one level of brackets.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]"
                         r"\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
DELIMITER_ROW = re.compile(r"^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$")


def markdown_files(root):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS
                         and (not d.startswith(".") or d == ".github"))
        found.extend(pathlib.Path(folder) / f for f in sorted(files) if f.endswith(".md"))
    return found


def unfenced_lines(text):
    """(number, line) of each line outside fenced code blocks."""
    inside = None
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if fence:
            if inside is None:
                inside = fence.group(1)
            elif fence.group(1) == inside:
                inside = None
            continue
        if inside is None:
            yield number, line


def prose_lines(text):
    """The lines outside fenced code blocks, with code spans blanked."""
    for number, line in unfenced_lines(text):
        yield number, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def slug(heading):
    """The anchor GitHub gives a heading: its text, lower case, punctuation dropped, '-' for ' '."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(text):
    seen = {}
    names = set()
    for _, line in unfenced_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        names.add(base if count == 0 else "%s-%d" % (base, count))
    return names


def link_targets(text):
    for number, line in prose_lines(text):
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1)
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)


def check_links(root):
    root = pathlib.Path(root).resolve()
    problems = []
    anchor_cache = {}
    for path in markdown_files(root):
        text = path.read_text(encoding="utf-8")
        where = path.relative_to(root)
        for number, target in link_targets(text):
            if not target or SCHEME.match(target) or target.startswith("//"):
                continue
            file_part, _, anchor = target.partition("#")
            file_part = urllib.parse.unquote(file_part)
            if not file_part:
                resolved = path
            elif file_part.startswith("/"):
                resolved = (root / file_part.lstrip("/")).resolve()
            else:
                resolved = (path.parent / file_part).resolve()
            if resolved != root and root not in resolved.parents:
                problems.append("%s:%d: %s leaves the repository" % (where, number, target))
                continue
            if not resolved.exists():
                problems.append("%s:%d: %s: no such file" % (where, number, target))
                continue
            if anchor and resolved.suffix == ".md":
                if resolved not in anchor_cache:
                    anchor_cache[resolved] = anchors(resolved.read_text(encoding="utf-8"))
                if urllib.parse.unquote(anchor).lower() not in anchor_cache[resolved]:
                    problems.append("%s:%d: %s: no heading '%s' in %s" %
                                    (where, number, target, anchor, resolved.relative_to(root)))
    return problems


def cells(row):
    """The cells of a table row, split at each '|' that is not escaped."""
    row = row.strip()
    if row.startswith("|"):
        row = row[1:]
    if row.endswith("|") and not row.endswith("\\|"):
        row = row[:-1]
    return [cell.strip() for cell in re.split(r"(?<!\\)\|", row)]


def check_tables(root):
    root = pathlib.Path(root).resolve()
    problems = []
    for path in markdown_files(root):
        where = path.relative_to(root)
        lines = list(unfenced_lines(path.read_text(encoding="utf-8")))
        index = 0
        while index + 1 < len(lines):
            number, header = lines[index]
            next_number, delimiter = lines[index + 1]
            if ("|" not in header or next_number != number + 1
                    or not DELIMITER_ROW.match(delimiter) or "|" not in delimiter):
                index += 1
                continue
            columns = len(cells(header))
            index += 2
            keys = {}
            while index < len(lines) and lines[index][0] == lines[index - 1][0] + 1 \
                    and "|" in lines[index][1]:
                row_number, row = lines[index]
                key = cells(row)[0]
                if columns == 2:
                    if key in keys:
                        problems.append("%s:%d: the key %s is given twice (first on line %d)" %
                                        (where, row_number, key, keys[key]))
                    else:
                        keys[key] = row_number
                index += 1
    return problems


def check_front_door(root):
    path = pathlib.Path(root) / "README.md"
    lines = path.read_text(encoding="utf-8").splitlines()
    problems = []
    if len(lines) > FRONT_DOOR_LINES:
        problems.append("README.md: %d lines, more than %d" % (len(lines), FRONT_DOOR_LINES))
    for command in FRONT_DOOR_COMMANDS:
        if not any(line.strip().startswith(command) for line in lines[:COMMANDS_WITHIN]):
            problems.append("README.md: `%s` is not in the first %d lines" %
                            (command, COMMANDS_WITHIN))
    return problems


CHECKS = {"links": check_links, "tables": check_tables, "front-door": check_front_door}


def selftest():
    """Each check on a small tree: clean, then with one fault planted at a time."""
    good = {
        "README.md": "# Top\n\n    bash scripts/run.sh\n    bash scripts/test.sh\n\n"
                     "[guide](docs/a.md#the-players-own-prices-windows) [top](#top)\n"
                     "[site](https://example.org/x) ![pic](docs/pic.png)\n"
                     "```\n[not a link](nowhere.md)\n```\n`[code](nowhere.md)`\n"
                     "[ref]: docs/a.md\n",
        "docs/a.md": "# A\n\n## The player's own prices (Windows)\n\n## A\n\n"
                     "[back](../README.md#top) [second](#a-1)\n\n"
                     "| key | value |\n|---|---|\n| `a\\|b` | 1 |\n| `a` | 2 |\n"
                     "\n| k | v | w |\n|---|---|---|\n| x | 1 | 2 |\n| x | 3 | 4 |\n",
        "docs/pic.png": "",
    }
    faults = [
        ("links", "README.md", "[guide](docs/a.md#", "[guide](docs/b.md#", "no such file"),
        ("links", "README.md", "own-prices-windows", "own-price-windows", "no heading"),
        ("links", "docs/a.md", "[second](#a-1)", "[second](#a-2)", "no heading"),
        ("links", "docs/a.md", "(../README.md#top)", "(../../README.md)", "leaves the repository"),
        ("links", "README.md", "[ref]: docs/a.md", "[ref]: docs/c.md", "no such file"),
        ("tables", "docs/a.md", "| `a` | 2 |", "| `a\\|b` | 2 |", "given twice"),
        ("front-door", "README.md", "# Top\n", "# Top\n" + "\n" * 40, "not in the first"),
        ("front-door", "README.md", "# Top\n", "# Top\n" + "line\n" * 200, "more than"),
    ]
    failures = []
    for check, name, old, new, expected in [(c, None, None, None, None) for c in CHECKS] + faults:
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder) / "repo"
            for relative, text in good.items():
                (root / relative).parent.mkdir(parents=True, exist_ok=True)
                if relative == name:
                    assert text.count(old) == 1, (relative, old)
                    text = text.replace(old, new)
                (root / relative).write_text(text, encoding="utf-8")
            found = CHECKS[check](root)
        if expected is None and found:
            failures.append("%s on the clean tree: %s" % (check, found))
        elif expected is not None and not any(expected in p for p in found):
            failures.append("%s missed %r -> %r in %s (found %s)" % (check, old, new, name, found))
    for line in failures:
        print("selftest: " + line, file=sys.stderr)
    print("selftest: %d fault(s) and %d clean run(s) judged, %d wrong" %
          (len(faults), len(CHECKS), len(failures)))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "selftest":
        return selftest()
    if len(argv) != 3 or argv[1] not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    problems = CHECKS[argv[1]](argv[2])
    for line in problems:
        print(line, file=sys.stderr)
    if problems:
        print("%s: %d problem(s)" % (argv[1], len(problems)), file=sys.stderr)
        return 1
    print("%s: no problem in %d Markdown file(s)" % (argv[1], len(markdown_files(argv[2]))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
