#!/usr/bin/env python3
"""The mutation check: plants each one-line fault of tests/mutants/*.txt in a copy of the tree
and runs the tests that cover it. A fault that no test notices is a rule no test holds.

    scripts/mutate.py                     every list
    scripts/mutate.py --list module       tests/mutants/module.txt only
    scripts/mutate.py --filter 'guid'     the faults whose name matches
    scripts/mutate.py --check             only reads the lists and finds each fault's text

The copy lives outside the work tree ($P_MUTATION_DIR, by default a folder under the system's
temporary folder named after this tree), is configured with the linux preset (without debug
information) and built once: only the targets `tests-<label>` of the faults' labels. Later runs
reuse it and rebuild only what changed. For each fault the file is changed, the
targets the fault's tests run are rebuilt, `ctest -L` runs those tests, and the file is put back,
also on an error or Ctrl-C. The work tree itself is never written.

A list holds entries separated by blank lines; `#` starts a comment line:

    fault: shutdown-second
    file: source/Barterquill.cpp
    find: >= TradingShutdownEpoch
    replace: > TradingShutdownEpoch
    rule: the plugin refuses to start at the shutdown second itself
    labels: module replay
    equivalent: <why no outcome can change>      (optional)

`find` must occur exactly once in the file. Values are taken as written after "key: ", so
`find` may start with blanks; `replace` may be empty. Each fault prints one line: killed (with
the first failing test), survived, equivalent (not built; --run-equivalent builds it too) or
broken. Exit status 1 when a fault survives that is not marked equivalent, an entry is broken,
or a fault marked equivalent is killed (the mark is wrong).

A fault whose build fails is `broken`, not killed: every fault in a list is meant to be a program
a developer could have written, and one that does not compile tests nothing, so it would hide
the very gap it was written for.
"""

import argparse
import bisect
import glob
import hashlib
import json
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MUTANTS = ROOT / "tests" / "mutants"
KEYS = ("fault", "file", "find", "replace", "rule", "labels", "equivalent")
REQUIRED = ("fault", "file", "find", "replace", "rule", "labels")
TEST_TIMEOUT = 120  # seconds per test: a fault can make a loop endless


@dataclass
class Fault:
    name: str
    file: str
    find: str
    replace: str
    rule: str
    labels: list
    equivalent: str = ""
    source: str = ""  # list file and line, for messages
    problem: str = ""  # why the entry is broken before anything is built
    stale: str = ""  # why its text no longer finds its place


@dataclass
class Outcome:
    fault: Fault
    status: str  # killed, survived, equivalent, broken
    detail: str = ""
    seconds: float = 0.0
    build_seconds: float = 0.0


def read_entries(path, keys, where):
    """The entries of a file of `key: value` lines, separated by blank lines (`#` starts a
    comment line): (the entry's first line number, {key: value}) for each, in order. `where`
    turns a line number into the place a message names."""
    entry, start = {}, 0
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        if line.startswith("#"):
            continue
        if not line.strip():
            if entry:
                yield start, entry
            entry = {}
            continue
        key, colon, value = line.partition(":")
        if not colon or key not in keys:
            raise SystemExit(f"{where(number)}: not a `key: value` line: {line}")
        if key in entry:
            raise SystemExit(f"{where(number)}: `{key}` given twice")
        if not entry:
            start = number
        entry[key] = value[1:] if value.startswith(" ") else value
    if entry:
        yield start, entry


def parse_list(path):
    """The faults of one list file, in order."""
    faults = []
    for start, entry in read_entries(path, KEYS, lambda number: f"{path.relative_to(ROOT)}:{number}"):
        where = f"{path.relative_to(ROOT)}:{start}"
        missing = [key for key in REQUIRED if key not in entry]
        fault = Fault(
            name=entry.get("fault", f"<unnamed at {where}>"),
            file=entry.get("file", ""),
            find=entry.get("find", ""),
            replace=entry.get("replace", ""),
            rule=entry.get("rule", ""),
            labels=entry.get("labels", "").split(),
            equivalent=entry.get("equivalent", ""),
            source=where,
        )
        if missing:
            fault.problem = "missing " + ", ".join(missing)
        elif not fault.find:
            fault.problem = "empty find"
        elif fault.find == fault.replace:
            fault.problem = "find and replace are the same"
        elif not fault.labels:
            fault.problem = "no labels"
        faults.append(fault)
    return faults


def load_faults(lists, name_filter):
    faults = []
    for path in lists:
        faults.extend(parse_list(path))
    seen = {}
    for fault in faults:
        if fault.name in seen and not fault.problem:
            fault.problem = f"name used before, at {seen[fault.name]}"
        seen.setdefault(fault.name, fault.source)
        if fault.problem:
            continue
        target = ROOT / fault.file
        if not target.is_file():
            fault.stale = f"no file {fault.file} (moved or split)"
            continue
        count = target.read_text(encoding="utf-8").count(fault.find)
        if count != 1:
            # The code moved on under the entry: a rename, a moved function. Its rule is held by
            # the tests of its labels; the entry is retargeted or retired when someone next
            # runs the lists, and a change of code never fails for it.
            fault.stale = f"find occurs {count} times in {fault.file}, not once"
    if name_filter:
        pattern = re.compile(name_filter)
        faults = [fault for fault in faults if pattern.search(fault.name)]
    return faults


# ---------------------------------------------------------------------------------------------
# Faults generated from the code. libclang (Debian's python3-clang) gives the syntax tree of each
# file as the build compiles it; every operator below yields one-line faults at the tree's nodes.
# A fault is a byte range of one line and its replacement.

# Which tests can see a fault, by the longest path prefix: the narrowest labels whose tests run
# the code (see tests/CMakeLists.txt and tests/trades/CMakeLists.txt).
LABELS_BY_PREFIX = {
    "source/": "unit module replay fuzz control",
    # The trade file's table and the readings of its numbers, which the module and the readers
    # share: the unit tests and the readers' fast tests check them.
    "source/TradeFileFormat.h": "unit trades-fast",
    "source/DecimalText.h": "unit trades-fast",
    "tools/common/": "trades replay",
    "tools/host-cli/": "replay",
    "tools/trades/ledger/": "trades",
    "tools/trades/archive/": "trades",
    "tools/trades/cli/": "trades",
    "tools/trades/program/": "trades",
    "tools/trades/report/": "trades-fast trades-report trades-browser",
    "tools/trades/sqlite/": "trades-sql trades-export trades-cli",
}
SWEPT = ("source/", "tools/")
NOT_SWEPT = ("tools/trades/bench/",)  # benchmark code: no test reads its answers
CPP_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
LAYERS = (
    ("source/", "source/"),
    ("tools/common/", "tools/common"),
    ("tools/host-cli/", "tools/host-cli"),
    ("tools/trades/ledger/", "tools/trades/ledger"),
    ("tools/trades/archive/", "tools/trades/archive"),
    ("tools/trades/cli/", "cli"),
    ("tools/trades/program/", "program"),
    ("tools/trades/report/", "report"),
    ("tools/trades/sqlite/", "sqlite"),
)
# Measured on this 2-core machine: a generated fault costs about 4 s of processor time (its object
# rebuilt, the tests of its labels relinked and run; a fault whose object does not change, about
# 1 s), 5 s or so of wall time on an idle machine. Two lines per function give about 590 faults
# over source/ and tools/ (3: 790; every line: 2150): within the hour.
DEFAULT_PER_FUNCTION = 2
# --recent looks no further back than so many commits.
RECENT_COMMITS = 30

# Calls whose removal or changed arguments change no answer, only memory use.
ARID_CALLS = {"reserve", "shrink_to_fit"}
RELATIONAL = {"<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="], "!=": ["=="]}
ARITHMETIC = {"+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["/"],
              "+=": ["-="], "-=": ["+="], "*=": ["/="], "/=": ["*="]}
LOGICAL = {"&&": ["||"], "||": ["&&"]}
BINARY_SPELLINGS = set(RELATIONAL) | set(ARITHMETIC) | set(LOGICAL) | {"?", "&", "|", "^"}


@dataclass
class Mutant:
    file: str  # relative to the tree
    line: int
    start: int  # byte offsets in the file
    end: int
    original: str
    replacement: str
    operator: str
    function: str
    text: str = ""  # the line, stripped
    mutated: str = ""  # the line with the fault, stripped
    windows: bool = False  # only compiled by the Windows build
    mark: str = ""  # the reason of an equivalent mark

    def key(self):
        return (self.file, self.text, self.operator, self.mutated)

    def where(self):
        return f"{self.file}:{self.line}"

    def shown(self):
        def short(text):
            return text if len(text) <= 40 else text[:37] + "..."
        replacement = self.replacement if self.replacement else "(removed)"
        return f"{short(self.original)} → {short(replacement)}"


_clang = None


def load_clang():
    """libclang's bindings, or None. A Python of its own (pyenv, a venv) does not see Debian's
    dist-packages, where python3-clang puts them; the library is looked for where LLVM keeps it."""
    global _clang
    if _clang is not None:
        return _clang or None
    try:
        import clang.cindex as cindex
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import clang.cindex as cindex
        except ImportError:
            _clang = False
            return None
    try:
        cindex.Index.create()
    except Exception:
        candidates = sorted(glob.glob("/usr/lib/llvm-*/lib/libclang.so*") +
                            glob.glob("/usr/lib/x86_64-linux-gnu/libclang-*.so*"), reverse=True)
        if not candidates:
            _clang = False
            return None
        cindex.Config.set_library_file(candidates[0])
        try:
            cindex.Index.create()
        except Exception:
            _clang = False
            return None
    _clang = cindex
    return cindex


def resource_dir():
    """Clang's own headers, which libclang does not always find by itself."""
    found = sorted(glob.glob("/usr/lib/llvm-*/lib/clang/*/include"), reverse=True)
    return str(Path(found[0]).parent) if found else None


def mingw_args():
    """Arguments that make libclang read a file as the MinGW build compiles it."""
    found = sorted(glob.glob("/usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++"), reverse=True)
    if not found:
        return None
    cxx = found[0]
    return ["--target=x86_64-w64-mingw32", "-nostdinc++", "-isystem", cxx,
            "-isystem", f"{cxx}/x86_64-w64-mingw32", "-isystem", f"{cxx}/backward"]


def parse_args_of(command, directory):
    """The compiler's arguments of one compile command, for libclang: without the output, the
    source and the warnings-as-errors; with the object file's path."""
    words = shlex.split(command)[1:]
    args, output, skip = [], None, None
    for word in words:
        if skip == "-o":
            output = word
            skip = None
            continue
        if skip:
            skip = None
            continue
        if word in ("-o", "-c"):
            skip = word
            continue
        if word == "-Werror" or word.startswith("-Werror="):
            continue
        args.append(word)
    if output and not os.path.isabs(output):
        output = os.path.join(directory, output)
    return args + ["-Wno-unknown-warning-option"], output


def load_compile_commands(build):
    """Source file relative to the tree -> (libclang arguments, [object files])."""
    path = build / "compile_commands.json"
    if not path.is_file():
        return {}
    copy = build.parent.parent
    commands = {}
    for entry in json.loads(path.read_text()):
        source = Path(entry["file"])
        try:
            relative = source.relative_to(copy).as_posix()
        except ValueError:
            continue
        args, output = parse_args_of(entry["command"], entry["directory"])
        if relative in commands:
            commands[relative][1].append(output)
        else:
            commands[relative] = (args, [output])
    return commands


def line_bounds(data, offset):
    start = data.rfind(b"\n", 0, offset) + 1
    end = data.find(b"\n", offset)
    return start, len(data) if end < 0 else end


def literal_value(spelling):
    """(value, base, prefix, suffix) of an integer literal, or None."""
    match = re.fullmatch(r"(0[xX])?([0-9a-fA-F']+?)([uUlLzZ]*)", spelling)
    if not match:
        return None
    prefix, digits, suffix = match.group(1) or "", match.group(2).replace("'", ""), match.group(3)
    try:
        if prefix:
            return int(digits, 16), 16, prefix, suffix
        if len(digits) > 1 and digits.startswith("0"):
            return None  # octal: left alone
        return int(digits, 10), 10, prefix, suffix
    except ValueError:
        return None


def literal_spelling(value, base, prefix, suffix):
    return (prefix + format(value, "X" if prefix == "0X" else "x") if base == 16 else str(value)) + suffix


@dataclass
class Token:
    spelling: str
    kind: str
    start: int
    end: int


class Generator:
    """The faults of one file, from the tree of one translation unit that compiles it."""

    FUNCTIONS = ("FUNCTION_DECL", "CXX_METHOD", "CONSTRUCTOR", "DESTRUCTOR", "FUNCTION_TEMPLATE",
                 "CONVERSION_FUNCTION")

    def __init__(self, cindex, unit, relative, path, data):
        self.ci = cindex
        self.relative = relative
        self.path = str(path)
        self.data = data
        whole = cindex.SourceRange.from_locations(
            cindex.SourceLocation.from_offset(unit, unit.get_file(self.path), 0),
            cindex.SourceLocation.from_offset(unit, unit.get_file(self.path), len(data)))
        self.all_tokens = []
        for token in unit.get_tokens(extent=whole):
            start = token.extent.start.offset
            spelling = token.spelling
            self.all_tokens.append(Token(spelling, token.kind.name, start,
                                         start + len(spelling.encode())))
        self.starts = [t.start for t in self.all_tokens]
        self.mutants = []
        self.seen = set()
        self.owner = None  # the function whose body is being walked

    # -- helpers over the tree

    def in_file(self, cursor):
        location = cursor.location
        return location.file is not None and location.file.name == self.path

    def tokens(self, cursor):
        """The file's tokens within the cursor's extent (the file is lexed once)."""
        extent = cursor.extent
        if extent.start.file is None or extent.start.file.name != self.path:
            return []
        first = bisect.bisect_left(self.starts, extent.start.offset)
        last = bisect.bisect_left(self.starts, extent.end.offset)
        return self.all_tokens[first:last]

    def add(self, start, end, replacement, operator, function):
        """One fault: bytes [start, end) of the file replaced; kept only if the range lies on one
        line and holds the text the tree says it does."""
        if start < 0 or end < start or end > len(self.data):
            return
        line_start, line_end = line_bounds(self.data, start)
        if end > line_end:
            return  # spans lines
        original = self.data[start:end].decode("utf-8", "replace")
        if original == replacement or (start, end, replacement) in self.seen:
            return
        self.seen.add((start, end, replacement))
        line = self.data[line_start:line_end].decode("utf-8", "replace")
        mutated = (self.data[line_start:start].decode("utf-8", "replace") + replacement +
                   self.data[end:line_end].decode("utf-8", "replace"))
        self.mutants.append(Mutant(
            file=self.relative, line=self.data.count(b"\n", 0, start) + 1, start=start, end=end,
            original=original, replacement=replacement, operator=operator, function=function,
            text=line.strip(), mutated=mutated.strip()))

    def text_of(self, token):
        return token.start, token.end

    def operator_token(self, cursor, operands, spellings):
        """The operator token between the first two operands (in source order)."""
        ordered = sorted(operands, key=lambda c: c.extent.start.offset)
        if len(ordered) < 2:
            return None
        left_end = ordered[0].extent.end.offset
        right_start = ordered[-1].extent.start.offset
        for token in self.tokens(cursor):
            offset = token.start
            if left_end <= offset < right_start and token.spelling in spellings:
                start, end = self.text_of(token)
                if self.data[start:end].decode() == token.spelling:
                    return token
        return None

    # -- the walk

    def run(self, root):
        for child in root.get_children():
            if self.in_file(child):
                self.visit(child, "<file scope>", None, False)
        return self.mutants

    def visit(self, cursor, function, parent, arid):
        kind = cursor.kind.name
        if kind in ("STATIC_ASSERT", "INCLUSION_DIRECTIVE", "MACRO_DEFINITION",
                    "MACRO_INSTANTIATION", "UNEXPOSED_ATTR"):
            return
        if not self.in_file(cursor):
            return
        if kind in self.FUNCTIONS and cursor.is_definition():
            parent_name = cursor.semantic_parent.spelling if cursor.semantic_parent else ""
            name = f"{parent_name}::{cursor.spelling}" if parent_name else cursor.spelling
            function = f"{name}@{cursor.extent.start.line}"
            self.owner = cursor
        elif kind == "LAMBDA_EXPR":
            self.owner = None  # its result type is deduced: `return {};` would not compile
        if kind in ("CALL_EXPR", "MEMBER_REF_EXPR") and cursor.spelling in ARID_CALLS:
            arid = True
        if not arid:
            self.operators(cursor, kind, function, parent)
        children = list(cursor.get_children())
        if kind in ("COMPOUND_STMT", "CASE_STMT", "DEFAULT_STMT") and not arid:
            for child in children:
                if not self.message_only(child):
                    self.removal(child, function, kind)
        owner = self.owner
        # Implicit conversions sit between an operand and its operator: skipped as parents.
        outer = parent if kind == "UNEXPOSED_EXPR" else cursor
        for child in children:
            child_arid = arid
            if kind == "COMPOUND_STMT" and self.message_only(child):
                child_arid = True
            self.visit(child, function, outer, child_arid)
            self.owner = owner

    def message_only(self, statement):
        """A statement that only adds constant text to a message or a stream: `text += "...";`,
        `out << "..." << '\\n';`. Its faults could change a text and nothing else."""
        tokens = self.tokens(statement)
        if len(tokens) < 3:
            return False
        spellings = [t.spelling for t in tokens]
        kinds = [t.kind for t in tokens]
        if spellings[1] == "+=" and len(tokens) == 3 and kinds[2] == "LITERAL" and \
                spellings[2][:1] in ("\"", "'"):
            return True
        if "<<" in spellings and spellings.index("<<") == 1:
            pieces = [i for i in range(2, len(tokens)) if spellings[i] != "<<"]
            return all(kinds[i] == "LITERAL" and spellings[i][:1] in ("\"", "'") for i in pieces)
        return False

    def operators(self, cursor, kind, function, parent):
        ci = self.ci
        children = None
        if kind == "BINARY_OPERATOR" or kind == "COMPOUND_ASSIGNMENT_OPERATOR":
            children = list(cursor.get_children())
            token = self.operator_token(cursor, children,
                                        set(RELATIONAL) | set(ARITHMETIC) | set(LOGICAL))
            if token is None:
                return
            start, end = self.text_of(token)
            op = token.spelling
            if op in RELATIONAL:
                for replacement in RELATIONAL[op]:
                    self.add(start, end, replacement, "relational", function)
            elif op in LOGICAL:
                for replacement in LOGICAL[op]:
                    self.add(start, end, replacement, "logical", function)
            elif op in ARITHMETIC and self.arithmetic_ok(cursor, children):
                for replacement in ARITHMETIC[op]:
                    self.add(start, end, replacement, "arithmetic", function)
        elif kind == "CALL_EXPR" and cursor.spelling.startswith("operator") and \
                cursor.spelling[len("operator"):] in RELATIONAL:
            # A comparison of class values (strings, iterators, optionals).
            op = cursor.spelling[len("operator"):]
            operands = [c for c in cursor.get_children()
                        if not (c.spelling == cursor.spelling and len(self.tokens(c)) <= 1)]
            token = self.operator_token(cursor, operands, {op})
            if token is not None:
                start, end = self.text_of(token)
                for replacement in RELATIONAL[op]:
                    self.add(start, end, replacement, "relational", function)
        elif kind == "UNARY_OPERATOR":
            tokens = self.tokens(cursor)
            if tokens and tokens[0].spelling == "!":
                start, end = self.text_of(tokens[0])
                self.add(start, end, "", "negate", function)
        elif kind in ("IF_STMT", "WHILE_STMT"):
            self.negate_condition(cursor, function)
        elif kind == "CONDITIONAL_OPERATOR":
            children = list(cursor.get_children())
            if children:
                self.negate_range(children[0].extent.start.offset, children[0].extent.end.offset,
                                  function)
        elif kind == "INTEGER_LITERAL":
            tokens = self.tokens(cursor)
            if len(tokens) != 1:
                return
            parsed = literal_value(tokens[0].spelling)
            if parsed is None:
                return
            value, base, prefix, suffix = parsed
            values = {0: [1], 1: [0, 2]}.get(value, [value + 1, value - 1])
            operator = "bound" if self.in_comparison(parent) else "constant"
            start, end = self.text_of(tokens[0])
            for changed in values:
                self.add(start, end, literal_spelling(changed, base, prefix, suffix), operator,
                         function)
        elif kind == "CXX_BOOL_LITERAL_EXPR":
            tokens = self.tokens(cursor)
            if len(tokens) == 1 and tokens[0].spelling in ("true", "false"):
                start, end = self.text_of(tokens[0])
                operator = "return" if parent is not None and \
                    parent.kind.name == "RETURN_STMT" else "constant"
                self.add(start, end, "false" if tokens[0].spelling == "true" else "true",
                         operator, function)
        elif kind == "RETURN_STMT":
            self.return_value(cursor, function)

    def arithmetic_ok(self, cursor, children):
        """Built-in arithmetic on numbers, or a pointer moved by a number."""
        tk = self.ci.TypeKind
        numbers = {tk.BOOL, tk.CHAR_U, tk.UCHAR, tk.CHAR16, tk.CHAR32, tk.USHORT, tk.UINT,
                   tk.ULONG, tk.ULONGLONG, tk.CHAR_S, tk.SCHAR, tk.WCHAR, tk.SHORT, tk.INT,
                   tk.LONG, tk.LONGLONG, tk.FLOAT, tk.DOUBLE, tk.LONGDOUBLE}
        kinds = [c.type.get_canonical().kind for c in children]
        if all(k in numbers for k in kinds):
            return True
        return sum(k == tk.POINTER for k in kinds) == 1

    def in_comparison(self, parent):
        return parent is not None and parent.kind.name == "BINARY_OPERATOR" and \
            self.operator_token(parent, list(parent.get_children()), set(RELATIONAL)) is not None

    def negate_range(self, start, end, function):
        if end <= start:
            return
        text = self.data[start:end].decode("utf-8", "replace")
        self.add(start, end, f"!({text})", "negate", function)

    def negate_condition(self, cursor, function):
        tokens = self.tokens(cursor)
        if len(tokens) < 4 or tokens[1].spelling != "(":
            return  # `if constexpr`, or a macro
        depth, parts, current = 0, [], []
        for token in tokens[1:]:
            if token.spelling in ("(", "[", "{"):
                depth += 1
                if depth == 1:
                    continue
            elif token.spelling in (")", "]", "}"):
                depth -= 1
                if depth == 0:
                    break
            if depth == 1 and token.spelling == ";":
                parts.append(current)
                current = []
                continue
            current.append((token, depth))
        condition = current
        if not condition or any(t.spelling == "=" and d == 1 for t, d in condition):
            return  # a declaration: `if (auto x = f())`
        if condition[0][0].spelling == "!" and not any(
                d == 1 and t.spelling in BINARY_SPELLINGS for t, d in condition):
            return  # `if (!x)`: the negate operator already removes the `!`
        self.negate_range(condition[0][0].start,
                          self.text_of(condition[-1][0])[1], function)

    def removal(self, statement, function, parent_kind):
        """A statement on a line of its own that is a call, an increment, an assignment, or a
        `break`/`continue`, removed."""
        if not self.in_file(statement):
            return
        kind = statement.kind.name
        if parent_kind in ("CASE_STMT", "DEFAULT_STMT") and statement.kind.is_expression() is False \
                and kind not in ("BREAK_STMT", "CONTINUE_STMT"):
            return
        tokens = self.tokens(statement)
        if not tokens:
            return
        spellings = [t.spelling for t in tokens]
        if "(" in spellings and spellings.index("(") > 0 and \
                spellings[spellings.index("(") - 1] in ARID_CALLS:
            return
        removable = False
        if kind in ("BREAK_STMT", "CONTINUE_STMT"):
            removable = True
        elif kind in ("CALL_EXPR", "UNEXPOSED_EXPR"):
            # A call, or an assignment or increment of a class value (an operator call).
            removable = spellings[-1] == ")" or any(
                s in ("=", "+=", "-=", "*=", "/=", "|=", "&=", "++", "--", "<<") for s in spellings)
        elif kind == "UNARY_OPERATOR":
            removable = spellings[0] in ("++", "--") or spellings[-1] in ("++", "--")
        elif kind in ("COMPOUND_ASSIGNMENT_OPERATOR",):
            removable = True
        elif kind == "BINARY_OPERATOR":
            removable = "=" in spellings
        if not removable:
            return
        start = tokens[0].start
        end = tokens[-1].end
        rest = self.data[end:]
        stripped = rest.lstrip(b" \t")
        if not stripped.startswith(b";") and kind not in ("BREAK_STMT", "CONTINUE_STMT"):
            return
        if stripped.startswith(b";"):
            end = end + (len(rest) - len(stripped)) + 1
        line_start, line_end = line_bounds(self.data, start)
        after = self.data[end:line_end].strip()
        if self.data[line_start:start].strip() or (after and not after.startswith(b"//")):
            return  # not on a line of its own (a comment after it is fine)
        self.add(start, end, "", "remove", function)

    def return_value(self, cursor, function):
        children = list(cursor.get_children())
        if len(children) != 1:
            return
        value = children[0]
        tokens = self.tokens(cursor)
        if len(tokens) < 2:
            return
        start = tokens[1].start
        end = tokens[-1].end
        text = self.data[start:end].decode("utf-8", "replace")
        if text in ("true", "false", "{}", "0", "nullptr", "std::nullopt"):
            return  # a constant: the constant operator covers it
        tk = self.ci.TypeKind
        kind = value.type.get_canonical().kind
        if kind == tk.BOOL:
            self.add(start, end, f"!({text})", "return", function)
            return
        owner = self.owner
        result = owner.result_type if owner is not None else None
        if result is None or result.kind in (tk.LVALUEREFERENCE, tk.RVALUEREFERENCE, tk.AUTO,
                                             tk.INVALID, tk.VOID):
            return
        if value.kind.name == "INTEGER_LITERAL":
            return
        self.add(start, end, "{}", "return", function)


def parse_unit(cindex, path, args, windows=False):
    """The syntax tree of one source file, as the linux build (or the MinGW build) compiles it;
    None when the MinGW headers are missing."""
    parse_args = list(args)
    resource = resource_dir()
    if resource:
        parse_args += ["-resource-dir", resource]
    if windows:
        extra = mingw_args()
        if extra is None:
            return None
        parse_args += extra
    unit = cindex.Index.create().parse(str(path), args=parse_args)
    errors = [d for d in unit.diagnostics if d.severity >= 3]
    if errors and not windows:
        print(f"  note: libclang reports {len(errors)} errors in {path}: {errors[0]}",
              file=sys.stderr)
    return unit


def mutants_of(cindex, unit, relative, copy):
    """Every fault of one file (the unit's source, or a header it includes)."""
    path = copy / relative
    generator = Generator(cindex, unit, relative, path, path.read_bytes())
    return sorted(generator.run(unit.cursor), key=lambda m: (m.start, m.end, m.replacement))


def windows_only(windows, linux):
    """The faults of the code only the Windows build compiles (`#ifdef _WIN32` halves)."""
    seen = {(m.start, m.end, m.replacement) for m in linux}
    only = [m for m in windows if (m.start, m.end, m.replacement) not in seen]
    for mutant in only:
        mutant.windows = True
    return only


def generate_file(cindex, relative, copy, args, windows=False):
    """The faults of one source file `relative` under `copy`, parsed with `args`; with
    `windows`, only those of the code that only the Windows build compiles."""
    linux = mutants_of(cindex, parse_unit(cindex, copy / relative, args), relative, copy)
    if not windows:
        return linux
    unit = parse_unit(cindex, copy / relative, args, windows=True)
    return windows_only(mutants_of(cindex, unit, relative, copy), linux) if unit else []


def labels_of(relative):
    best = ""
    for prefix in LABELS_BY_PREFIX:
        if relative.startswith(prefix) and len(prefix) > len(best):
            best = prefix
    return LABELS_BY_PREFIX[best].split() if best else []


def layer_of(relative):
    for prefix, name in LAYERS:
        if relative.startswith(prefix):
            return name
    return "other"


def swept(relative):
    return relative.endswith(CPP_SUFFIXES) and relative.startswith(SWEPT) and \
        not relative.startswith(NOT_SWEPT)


def unit_for_header(relative, commands):
    """A source file that includes the header, to read the header's code through."""
    stem = Path(relative).stem
    name = Path(relative).name
    same = [f for f in commands if Path(f).stem == stem and Path(f).parent == Path(relative).parent]
    if same:
        return same[0]
    for source in sorted(commands):
        if not swept(source):
            continue
        text = (ROOT / source).read_text(encoding="utf-8", errors="replace") \
            if (ROOT / source).is_file() else ""
        if re.search(r'#include\s+"[^"]*\b' + re.escape(name) + '"', text):
            return source
    return None


def generate(cindex, files, copy, commands, windows=True):
    """Every fault of `files` (relative paths): {file: [Mutant]}. Each source file is parsed
    once for itself and the headers of `files` it is chosen to read; a second time as MinGW
    compiles it when one of them holds code for Windows only."""
    found = {relative: [] for relative in files}
    units = {}
    for relative in files:
        if relative.endswith((".h", ".hpp")):
            unit = unit_for_header(relative, commands)
        elif relative in commands:
            unit = relative
        else:
            print(f"  note: {relative} is not compiled by the linux build", file=sys.stderr)
            continue
        if unit is not None:
            units.setdefault(unit, []).append(relative)
    for unit, members in units.items():
        args = commands[unit][0]
        tree = parse_unit(cindex, copy / unit, args)
        for relative in members:
            found[relative] = mutants_of(cindex, tree, relative, copy)
        del tree
        for_windows = [r for r in members if b"_WIN32" in (copy / r).read_bytes()]
        if windows and for_windows:
            tree = parse_unit(cindex, copy / unit, args, windows=True)
            for relative in for_windows if tree else []:
                found[relative] = sorted(
                    found[relative] + windows_only(mutants_of(cindex, tree, relative, copy),
                                                   found[relative]),
                    key=lambda m: (m.start, m.end, m.replacement))
    return found


def changed_lines(rev):
    """{file: set of line numbers} added or changed since `rev` (the work tree included)."""
    status, out = run(["git", "diff", "-U0", "--no-color", "--no-ext-diff", rev, "--",
                       "source", "tools"], ROOT)
    if status:
        raise SystemExit(f"git diff {rev} failed:\n{out}")
    lines, current = {}, None
    for line in out.splitlines():
        if line.startswith("+++ "):
            name = line[4:]
            current = name[2:] if name.startswith("b/") else None
            if current and not swept(current):
                current = None
        elif line.startswith("@@") and current:
            match = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", line)
            if match:
                first, count = int(match.group(1)), int(match.group(2) or 1)
                lines.setdefault(current, set()).update(range(first, first + count))
    return lines


def recent_lines(files):
    """[(time, commit, file, line)] of every line of `files`, from `git blame`: when the line
    was last written, and by which commit (the work tree's own changes are the newest)."""
    stamped = []
    for relative in files:
        status, out = run(["git", "blame", "--line-porcelain", "--", relative], ROOT)
        if status:
            continue
        commit, when = "", 0
        for line in out.splitlines():
            if line.startswith("\t"):
                continue
            fields = line.split(" ")
            if len(fields) >= 3 and len(fields[0]) == 40 and fields[1].isdigit():
                commit, number = fields[0], int(fields[2])
                stamped.append([0, commit, relative, number])
            elif fields[0] == "committer-time" and stamped:
                stamped[-1][0] = int(fields[1])
    # Not yet committed: blame gives the time of the run; newest of all.
    return [tuple(entry) for entry in stamped]


def pick_recent(found, stamped, seed, count):
    """One fault per line, from the lines the newest commits wrote, newest commit first (in a
    commit, lines in an order drawn with the seed), until `count` faults are chosen."""
    by_commit = {}
    for when, commit, relative, number in stamped:
        by_commit.setdefault((when, commit), []).append((relative, number))
    chosen = []
    for (when, commit) in sorted(by_commit, reverse=True):
        places = sorted(by_commit[(when, commit)])
        random.Random(f"{seed}:{commit}").shuffle(places)
        for relative, number in places:
            here = [m for m in found.get(relative, []) if m.line == number]
            unmarked = [m for m in here if not m.mark]
            if not unmarked:
                continue
            chosen.append(random.Random(f"{seed}:{relative}:{number}").choice(unmarked))
            if len(chosen) >= count:
                return chosen
    return chosen


def pick_changed(found, lines, seed):
    """One fault per changed line, drawn with the seed; a line with no unmarked fault gives a
    marked one."""
    chosen, bare = [], []
    for relative in sorted(lines):
        mutants = found.get(relative, [])
        for number in sorted(lines[relative]):
            here = [m for m in mutants if m.line == number]
            if not here:
                bare.append(f"{relative}:{number}")
                continue
            rng = random.Random(f"{seed}:{relative}:{number}")
            unmarked = [m for m in here if not m.mark]
            chosen.append(rng.choice(unmarked or here))
    return chosen, bare


def pick_sweep(found, seed, per_function):
    """Per function, one fault per line, at most `per_function` lines, drawn with the seed."""
    chosen = []
    for relative in sorted(found):
        functions = {}
        for mutant in found[relative]:
            functions.setdefault(mutant.function, {}).setdefault(mutant.line, []).append(mutant)
        for function, by_line in functions.items():
            rng = random.Random(f"{seed}:{relative}:{function}")
            numbers = sorted(by_line)
            if per_function and len(numbers) > per_function:
                numbers = sorted(rng.sample(numbers, per_function))
            for number in numbers:
                here = by_line[number]
                unmarked = [m for m in here if not m.mark]
                chosen.append(rng.choice(unmarked or here))
    chosen.sort(key=lambda m: (m.file, m.start, m.end))
    return chosen


# -- equivalent marks: comments in the code, on the line above the line they mark

@dataclass
class Mark:
    file: str
    line: int  # the line it marks
    operator: str
    reason: str
    source: str = ""  # file and line of the comment
    problem: str = ""
    used: bool = False


OPERATORS = ("relational", "arithmetic", "bound", "logical", "negate", "constant", "remove",
             "return")
MARK_START = re.compile(r"^\s*// mutate: equivalent (\S+): ?(.*)$")
COMMENT = re.compile(r"^\s*//")


def marks_in(relative, text):
    """The marks of one file. A mark is a comment, `// mutate: equivalent <operator>: <reason>`
    (the reason may go on over further comment lines), and it holds for every fault of that
    operator on the next line that is not a comment: so it moves with its line and survives a
    rename on it. A mark is broken when no code line follows it."""
    marks, lines = [], text.splitlines()
    for number, line in enumerate(lines, start=1):
        found = MARK_START.match(line)
        if not found:
            continue
        operator, reason = found.group(1), [found.group(2).strip()]
        target = number  # index of the line after the mark
        while target < len(lines) and (COMMENT.match(lines[target]) or not lines[target].strip()):
            target += 1
        # The reason's further lines: the comment lines right after the mark's own.
        for following in lines[number:]:
            if MARK_START.match(following) or not COMMENT.match(following):
                break
            reason.append(following.strip()[2:].strip())
        mark = Mark(relative, target + 1, operator, " ".join(r for r in reason if r),
                    source=f"{relative}:{number}")
        if operator not in OPERATORS:
            mark.problem = f"no operator {operator}"
        elif not mark.reason:
            mark.problem = "no reason"
        elif target >= len(lines):
            mark.problem = "no line of code after it"
        marks.append(mark)
    return marks


def load_marks(files, root=ROOT):
    """The marks of the files (relative to `root`)."""
    marks = []
    for relative in files:
        path = root / relative
        if path.is_file():
            marks.extend(marks_in(relative, path.read_text(encoding="utf-8", errors="replace")))
    return marks


def apply_marks(found, marks):
    """Marks the faults that a mark covers. A mark that covers no fault of its file is broken:
    its line changed under it, or it names the wrong operator."""
    by_key = {}
    for mark in marks:
        if not mark.problem:
            by_key.setdefault((mark.file, mark.line, mark.operator), []).append(mark)
    for mutants in found.values():
        for mutant in mutants:
            for mark in by_key.get((mutant.file, mutant.line, mutant.operator), []):
                mutant.mark = mark.reason
                mark.used = True
    for mark in marks:
        if not mark.problem and mark.file in found and not mark.used:
            mark.problem = f"no {mark.operator} fault on line {mark.line}"


def run(command, cwd, quiet=True):
    """Runs `command`; returns (exit status, output)."""
    result = subprocess.run(
        command,
        cwd=cwd,
        stdout=subprocess.PIPE if quiet else None,
        stderr=subprocess.STDOUT if quiet else None,
        text=True,
        errors="replace",
    )
    return result.returncode, result.stdout or ""


def tree_files():
    """The files of the work tree: tracked, and new ones not ignored; links as links (the MinGW
    build finds header-only packages through them)."""
    _, out = run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], ROOT)
    return [name for name in out.split("\0")
            if name and ((ROOT / name).is_symlink() or (ROOT / name).is_file())]


def sync_copy(copy):
    """Makes `copy` hold the work tree's files; unchanged files keep their times, so a reused
    build rebuilds only what changed."""
    copy.mkdir(parents=True, exist_ok=True)
    wanted = set(tree_files())
    for name in wanted:
        source, target = ROOT / name, copy / name
        if source.is_symlink():
            if not target.is_symlink() or os.readlink(target) != os.readlink(source):
                target.parent.mkdir(parents=True, exist_ok=True)
                if target.is_symlink() or target.exists():
                    target.unlink()
                target.symlink_to(os.readlink(source))
            continue
        if target.is_file() and target.read_bytes() == source.read_bytes():
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target)
        os.utime(target)  # newer than anything built from its earlier content
    for path in copy.rglob("*"):
        relative = path.relative_to(copy).as_posix()
        if relative == "build" or relative.startswith("build/") or not path.is_file():
            continue
        if relative not in wanted:
            path.unlink()


def failed_tests(out):
    """The tests ctest lists as failed; not those it lists as not run (skipped)."""
    section = out.split("The following tests FAILED:", 1)
    return re.findall(r"^\s*\d+ - (\S+) \(", section[1], re.MULTILINE) if len(section) > 1 else []


def label_regex(labels):
    return "^(" + "|".join(re.escape(label) for label in labels) + ")$"


class Checker:
    def __init__(self, copy, jobs, preset="linux", build=None):
        self.copy = copy
        self.preset = preset
        self.build = build or copy / "build" / preset
        self.in_place = build is not None
        self.jobs = jobs
        self.label_targets = set()

    def configure(self):
        """Brings the copy up to date and configures it; a build folder of the work tree itself
        (--build) is taken as it is configured."""
        if self.in_place:
            if not (self.build / "build.ninja").is_file():
                raise SystemExit(f"{self.build}: not a configured Ninja build folder")
            if not (self.build / "compile_commands.json").is_file():
                raise SystemExit(f"{self.build}: no compile_commands.json")
            status, out = run(["ninja", "-C", str(self.build), "-t", "targets", "all"], None)
            self.label_targets = {line.split(":")[0] for line in out.splitlines()
                                  if line.startswith("tests-")}
            return
        sync_copy(self.copy)
        # The linux preset builds without debug information: an object file changes only when
        # its code does. Configured on every run, so a copy made before follows. The compile
        # commands give the generator each file's flags, and each fault the objects it changes.
        status, out = run(["cmake", "--preset", self.preset,
                           "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], self.copy)
        if status:
            raise SystemExit("configuring the copy failed:\n" + out)
        status, out = run(["ninja", "-C", str(self.build), "-t", "targets", "all"], None)
        self.label_targets = {line.split(":")[0] for line in out.splitlines()
                              if line.startswith("tests-")}

    def build_targets(self, targets):
        if not targets:
            return
        status, out = run(["ninja", "-C", str(self.build), f"-j{self.jobs}"] + sorted(targets), None)
        if status:
            raise SystemExit("building the copy failed:\n" + out[-4000:])

    def prepare(self, faults):
        """Brings the copy up to date and builds what the faults' tests run."""
        self.configure()
        self.build_targets({t for f in faults if not f.problem and not f.stale
                            for t in self.targets_for(f)})

    def targets_for(self, fault):
        """The targets the tests of the fault's labels run (add_label_targets)."""
        return [f"tests-{label}" for label in fault.labels
                if f"tests-{label}" in self.label_targets]

    def try_fault(self, fault, run_equivalent):
        if fault.problem:
            return Outcome(fault, "broken", fault.problem)
        if fault.stale:
            return Outcome(fault, "stale", fault.stale)
        if fault.equivalent and not run_equivalent:
            return Outcome(fault, "equivalent", fault.equivalent)
        targets = self.targets_for(fault)
        if len(targets) != len(fault.labels):
            return Outcome(fault, "broken", f"a label without tests among {' '.join(fault.labels)}")
        started = time.monotonic()
        path = self.copy / fault.file
        original = path.read_bytes()
        try:
            path.write_bytes(original.replace(fault.find.encode(), fault.replace.encode(), 1))
            outcome = self.build_and_test(fault, targets)
        finally:
            # Written anew, so its time is later than the objects built from the fault.
            path.write_bytes(original)
        outcome.seconds = time.monotonic() - started
        return outcome

    def build_and_test(self, fault, targets):
        started = time.monotonic()
        status, out = run(["ninja", "-C", str(self.build), f"-j{self.jobs}"] + targets, None)
        build_seconds = time.monotonic() - started
        if status:
            error = next((line for line in out.splitlines() if "error" in line), "build failed")
            return Outcome(fault, "broken", "does not build: " + error.strip(), 0, build_seconds)
        status, out = run(
            ["ctest", "--test-dir", str(self.build), "-L", label_regex(fault.labels),
             "-j", str(self.jobs), "--stop-on-failure", "--timeout", str(TEST_TIMEOUT),
             "--no-tests=error"],
            self.copy,
        )
        failed = failed_tests(out)
        if status == 0:
            outcome = Outcome(fault, "equivalent" if fault.equivalent else "survived",
                              fault.equivalent)
        elif failed:
            more = f" and {len(failed) - 1} more" if len(failed) > 1 else ""
            outcome = Outcome(fault, "killed", f"by {failed[0]}{more}")
        else:
            outcome = Outcome(fault, "killed", "ctest failed: " + out.strip()[-200:])
        outcome.build_seconds = build_seconds
        return outcome


    # -- generated faults

    def objects_of(self, mutant, commands):
        if mutant.file.endswith((".h", ".hpp")):
            return []  # a header changes many objects: its faults go straight to the tests
        return commands.get(mutant.file, (None, []))[1]

    def object_targets(self, objects):
        return [os.path.relpath(o, self.build) for o in objects]

    def try_mutant(self, mutant, commands, pristine, run_equivalent):
        if mutant.windows and self.preset != "mingw":
            return Outcome(mutant, "windows", "only in the Windows build (--windows tries it)")
        if mutant.mark and not run_equivalent:
            return Outcome(mutant, "equivalent", mutant.mark)
        labels = labels_of(mutant.file)
        targets = [f"tests-{label}" for label in labels if f"tests-{label}" in self.label_targets]
        started = time.monotonic()
        path = self.copy / mutant.file
        original = path.read_bytes()
        try:
            path.write_bytes(original[:mutant.start] + mutant.replacement.encode() +
                             original[mutant.end:])
            outcome = self.build_and_test_mutant(mutant, labels, targets,
                                                 self.objects_of(mutant, commands), pristine)
        finally:
            # Written anew, so its time is later than the objects built from the fault.
            path.write_bytes(original)
        outcome.seconds = time.monotonic() - started
        return outcome

    def build_and_test_mutant(self, mutant, labels, targets, objects, pristine):
        started = time.monotonic()
        if objects:
            status, out = run(["ninja", "-C", str(self.build), f"-j{self.jobs}"] +
                              self.object_targets(objects), None)
            if status:
                error = next((line for line in out.splitlines() if "error:" in line), "build failed")
                return Outcome(mutant, "no build", error.strip(), 0, time.monotonic() - started)
            # Built without -g, an object holds no line numbers: a fault the compiler proves
            # changes nothing gives the same bytes, and no test could see it.
            if all(pristine.get(o) == file_digest(o) for o in objects):
                status = "equivalent" if mutant.mark else "same object"
                return Outcome(mutant, status, mutant.mark, 0, time.monotonic() - started)
        status, out = run(["ninja", "-C", str(self.build), f"-j{self.jobs}"] + targets, None)
        build_seconds = time.monotonic() - started
        if status:
            error = next((line for line in out.splitlines() if "error:" in line), "build failed")
            return Outcome(mutant, "no build", error.strip(), 0, build_seconds)
        status, out = run(
            ["ctest", "--test-dir", str(self.build), "-L", label_regex(labels),
             "-j", str(self.jobs), "--stop-on-failure", "--timeout", str(TEST_TIMEOUT),
             "--no-tests=error"],
            self.copy,
        )
        failed = failed_tests(out)
        if status == 0:
            outcome = Outcome(mutant, "equivalent" if mutant.mark else "survived", mutant.mark)
        elif failed:
            more = f" and {len(failed) - 1} more" if len(failed) > 1 else ""
            outcome = Outcome(mutant, "killed", f"by {failed[0]}{more}")
        else:
            outcome = Outcome(mutant, "killed", "ctest failed: " + out.strip()[-200:])
        outcome.build_seconds = build_seconds
        return outcome


def file_digest(path):
    try:
        return hashlib.sha1(Path(path).read_bytes()).hexdigest()
    except OSError:
        return None


def default_copy():
    digest = hashlib.sha1(str(ROOT).encode()).hexdigest()[:8]
    return Path(tempfile.gettempdir()) / f"barterquill-mutation-{digest}"


def stop(signum, frame):
    raise KeyboardInterrupt


STATUSES = ("killed", "survived", "equivalent", "same object", "no build", "windows")


def print_tables(outcomes, points):
    """Counts per file and per layer. `points`: {file: number of faults the file offers}."""
    def counts(selected):
        row = {status: sum(o.status == status for o in selected) for status in STATUSES}
        row["tried"] = len(selected)
        return row

    header = (f"{'':44} {'points':>6} {'tried':>5} {'killed':>6} {'surv':>4} {'equiv':>5} "
              f"{'same':>4} {'nobld':>5} {'win':>4} {'secs':>5}")

    def line(name, selected, point_count):
        row = counts(selected)
        seconds = sum(o.seconds for o in selected)
        return (f"{name:44} {point_count:6} {row['tried']:5} {row['killed']:6} {row['survived']:4} "
                f"{row['equivalent']:5} {row['same object']:4} {row['no build']:5} "
                f"{row['windows']:4} {seconds:5.0f}")

    print("\nper file (points: faults the file offers; same: object unchanged; nobld: does not "
          "build; win: only in the Windows build)")
    print(header)
    for relative in sorted(points):
        selected = [o for o in outcomes if o.fault.file == relative]
        print(line(relative, selected, points[relative]))
    print("\nper layer")
    print(header)
    for _, layer in LAYERS:
        files = [f for f in points if layer_of(f) == layer]
        if not files:
            continue
        selected = [o for o in outcomes if layer_of(o.fault.file) == layer]
        print(line(layer, selected, sum(points[f] for f in files)))
    print(line("all", outcomes, sum(points.values())))


def run_generated(args, copy):
    cindex = load_clang()
    if cindex is None:
        raise SystemExit("libclang's Python bindings were not found: install python3-clang")
    if args.build:
        print(f"in place, build folder: {args.build}", flush=True)
        checker = Checker(ROOT, args.jobs, build=args.build)
        copy = ROOT
    else:
        print(f"copy: {copy}", flush=True)
        checker = Checker(copy, args.jobs)
    started = time.monotonic()
    checker.configure()
    commands = load_compile_commands(checker.build)
    stamped = []
    if args.changed:
        lines = changed_lines(args.changed)
        if args.files:
            pattern = re.compile(args.files)
            lines = {f: numbers for f, numbers in lines.items() if pattern.search(f)}
        files = sorted(lines)
    else:
        files = sorted(f for f in tree_files() if swept(f))
        if args.files:
            pattern = re.compile(args.files)
            files = [f for f in files if pattern.search(f)]
        if args.recent:
            stamped = recent_lines(files)
            # Only the files that hold the newest lines need their syntax trees read.
            newest = sorted({(when, commit) for when, commit, _, _ in stamped}, reverse=True)
            keep = {c for c in newest[:RECENT_COMMITS]}
            stamped = [s for s in stamped if (s[0], s[1]) in keep]
            files = sorted({s[2] for s in stamped})
    if not files:
        raise SystemExit("no C++ file of source/ or tools/ to mutate")
    if args.recent:
        # Commit by commit, newest first: only the files whose lines are drawn are parsed.
        found, marks = {}, []
        order = sorted({(when, commit) for when, commit, _, _ in stamped}, reverse=True)
        for count in range(1, len(order) + 1):
            taken = set(order[:count])
            new = sorted({s[2] for s in stamped if (s[0], s[1]) in taken} - set(found))
            if new:
                batch = generate(cindex, new, copy, commands)
                batch_marks = load_marks(new, root=copy)
                apply_marks(batch, batch_marks)
                found.update(batch)
                marks += batch_marks
            if len(pick_recent(found, [s for s in stamped if (s[0], s[1]) in taken], args.seed,
                               args.recent)) >= args.recent:
                stamped = [s for s in stamped if (s[0], s[1]) in taken]
                break
        files = sorted(found)
    else:
        found = generate(cindex, files, copy, commands)
        marks = load_marks(files, root=copy)
        apply_marks(found, marks)
    broken_marks = [m for m in marks if m.problem]
    for mark in broken_marks:
        print(f"broken mark: {mark.source}: {mark.problem}")
    if args.windows:
        # The rest of each file is the linux build's to try.
        found = {f: [m for m in mutants if m.windows] for f, mutants in found.items()}
    if args.changed:
        chosen, bare = pick_changed(found, lines, args.seed)
        print(f"{sum(len(v) for v in lines.values())} changed lines in {len(files)} files: "
              f"{len(chosen)} faults; {len(bare)} lines offer none (arid, or no operator)")
        for where in bare:
            print(f"  no fault: {where}")
    elif args.recent:
        chosen = pick_recent(found, stamped, args.seed, args.recent)
        commits = len({(when, commit) for when, commit, _, _ in stamped})
        print(f"{len(chosen)} faults on the lines of the newest {commits} commits "
              f"(at most {args.recent}), in {len(files)} files")
    else:
        chosen = pick_sweep(found, args.seed, args.per_function)
        print(f"{len(files)} files, {sum(len(v) for v in found.values())} points, {len(chosen)} "
              f"faults (seed {args.seed}, {args.per_function or 'all'} lines per function)")
    print(f"generated in {time.monotonic() - started:.0f} s", flush=True)
    if args.windows:
        # The tests run under Wine, in the copy's MinGW build; its objects are the ones to watch.
        checker = Checker(copy, args.jobs, preset="mingw")
        checker.configure()
        commands = load_compile_commands(checker.build)
    if args.dry_run:
        planned = []
        for mutant in chosen:
            state = ("windows" if mutant.windows and not args.windows else
                     "equivalent" if mutant.mark else "planned")
            planned.append(Outcome(mutant, state))
            print(f"{state:11} {mutant.where():44} {mutant.operator:10} {mutant.shown()}")
        print_tables(planned, {f: len(found[f]) for f in files})
        return 0

    # What the faults' tests run, and each file's objects as they are without a fault.
    targets = {f"tests-{label}" for m in chosen for label in labels_of(m.file)}
    targets &= checker.label_targets
    objects = {o for m in chosen for o in checker.objects_of(m, commands)}
    checker.build_targets(targets | set(checker.object_targets(objects)))
    pristine = {o: file_digest(o) for o in objects}
    print(f"copy built in {time.monotonic() - started:.0f} s", flush=True)

    outcomes = []
    started = time.monotonic()
    untried = []
    try:
        for index, mutant in enumerate(chosen):
            if args.budget and time.monotonic() - started > args.budget * 60:
                untried = chosen[index:]
                print(f"budget of {args.budget} minutes spent: {len(untried)} faults not tried",
                      flush=True)
                break
            outcome = checker.try_mutant(mutant, commands, pristine, args.run_equivalent)
            outcomes.append(outcome)
            timing = f"{outcome.seconds:5.1f} s" if outcome.seconds else "       "
            note = " (yet marked equivalent)" if outcome.status == "killed" and mutant.mark else ""
            print(f"{outcome.status:11} {timing}  {mutant.where():44} {mutant.operator:10} "
                  f"{mutant.shown()}  {outcome.detail}{note}", flush=True)
    except KeyboardInterrupt:
        print("stopped; the tree holds no fault", flush=True)
        return 130
    finally:
        if checker.in_place:
            # The last fault's file was put back after its objects were built: build them again,
            # so the folder holds what the tree says.
            checker.build_targets(targets | set(checker.object_targets(objects)))
    elapsed = time.monotonic() - started

    print_tables(outcomes, {f: len(found[f]) for f in files})
    built = [o for o in outcomes if o.seconds]
    tested = [o for o in built if o.status in ("killed", "survived") or
              (o.status == "equivalent" and o.build_seconds)]
    print(f"\n{len(outcomes)} faults in {elapsed:.0f} s: {elapsed / max(len(built), 1):.1f} s per "
          f"fault built, {sum(o.seconds for o in tested) / max(len(tested), 1):.1f} s per fault "
          f"tested")

    survivors = [o for o in outcomes if o.status == "survived"]
    path = args.survivors or (checker.build if checker.in_place else copy) / "survivors.jsonl"
    with open(path, "w", encoding="utf-8") as out:
        for outcome in survivors:
            m = outcome.fault
            out.write(json.dumps({
                "file": m.file, "line": m.line, "function": m.function, "operator": m.operator,
                "original": m.original, "replacement": m.replacement, "text": m.text,
                "mutant": m.mutated, "labels": labels_of(m.file)}) + "\n")
    print(f"survivors: {len(survivors)}, written to {path}")
    failing = survivors + [o for o in outcomes if o.status == "killed" and o.fault.mark]
    for outcome in failing:
        m = outcome.fault
        print(f"  {outcome.status}: {m.where()} {m.operator} {m.shown()}")
    return 1 if failing or broken_marks else 0


def check_marks():
    """The marks of every file, read without building: a mark must name an operator and a
    reason and stand above a line of code. (Whether its line still offers such a fault is
    checked whenever its file's faults are generated.)"""
    files = sorted(f for f in tree_files() if swept(f))
    marks = load_marks(files)
    broken = [m for m in marks if m.problem]
    for mark in broken:
        print(f"broken mark {mark.source}: {mark.problem}")
    print(f"{len(marks)} equivalent marks in {len(files)} files, {len(broken)} broken")
    return 1 if broken else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--list", action="append", help="a list of tests/mutants/ by name")
    parser.add_argument("--filter", help="only the faults whose name matches this regex")
    parser.add_argument("--check", action="store_true", help="only check the lists")
    parser.add_argument("--run-equivalent", action="store_true",
                        help="build and test the faults marked equivalent too")
    parser.add_argument("--dir", type=Path, default=Path(os.environ.get("P_MUTATION_DIR") or default_copy()),
                        help="where the copy and its build live")
    parser.add_argument("--jobs", type=int, default=2)
    generated = parser.add_argument_group("faults generated from the code")
    generated.add_argument("--changed", metavar="REV",
                           help="one fault per line changed since REV (git diff REV)")
    generated.add_argument("--recent", type=int, metavar="N",
                           help="one fault per line on the lines the newest commits wrote (the "
                           "work tree's changes first), newest first, at most N faults")
    generated.add_argument("--budget", type=float, metavar="MINUTES",
                           help="stop trying new faults after so many minutes")
    generated.add_argument("--build", type=Path, metavar="DIR",
                           help="change the work tree's files in place and build in DIR, its "
                           "configured linux build (CI; the default is a copy outside the tree)")
    generated.add_argument("--sweep", action="store_true",
                           help="faults over every C++ file of source/ and tools/")
    generated.add_argument("--files", metavar="REGEX", help="sweep (or, with --changed, try) only the files that match")
    generated.add_argument("--seed", type=int, default=1, help="draws the faults (default 1)")
    generated.add_argument("--per-function", type=int, default=DEFAULT_PER_FUNCTION,
                           metavar="K", help="at most K lines per function "
                           f"(default {DEFAULT_PER_FUNCTION}; 0: every line)")
    generated.add_argument("--survivors", type=Path, metavar="FILE",
                           help="where the survivors go, as JSON lines "
                           "(default: survivors.jsonl in the copy)")
    generated.add_argument("--windows", action="store_true",
                           help="only the faults of code that only the Windows build compiles, "
                           "tried in a MinGW build of the copy with its tests under Wine")
    generated.add_argument("--dry-run", action="store_true",
                           help="only list the faults that would be tried")
    args = parser.parse_args()

    if args.changed or args.sweep or args.recent:
        if args.check or args.list or args.filter:
            raise SystemExit("--changed, --recent and --sweep do not go with --check, --list or "
                             "--filter")
        if sum(bool(x) for x in (args.changed, args.sweep, args.recent)) > 1:
            raise SystemExit("one of --changed, --recent and --sweep")
        if args.build:
            args.build = args.build.resolve()
        copy = args.dir.resolve()
        if copy == ROOT or ROOT in copy.parents:
            raise SystemExit("the copy must lie outside the work tree")
        signal.signal(signal.SIGTERM, stop)
        return run_generated(args, copy)

    if args.list:
        lists = [MUTANTS / f"{name}.txt" for name in args.list]
        for path in lists:
            if not path.is_file():
                raise SystemExit(f"no list {path.relative_to(ROOT)}")
    else:
        lists = sorted(MUTANTS.glob("*.txt"))
    faults = load_faults(lists, args.filter)
    if not faults:
        raise SystemExit("no faults to try")
    # One file after another: a file changes once more when it is put back, and the next
    # fault's build recompiles it anyway only if that fault is in another file.
    order = {name: index for index, name in enumerate(dict.fromkeys(f.file for f in faults))}
    faults.sort(key=lambda f: order[f.file])

    copy = args.dir.resolve()
    if copy == ROOT or ROOT in copy.parents:
        raise SystemExit("the copy must lie outside the work tree")

    # Ctrl-C or a stop request: the fault at hand is put back by try_fault's `finally`.
    signal.signal(signal.SIGTERM, stop)

    outcomes = []
    if args.check:
        outcomes = [Outcome(f, "broken", f.problem) for f in faults if f.problem]
        for outcome in outcomes:
            print(f"broken      {outcome.fault.name:34} {outcome.detail} ({outcome.fault.source})")
        stale = [f for f in faults if f.stale and not f.problem]
        for fault in stale:
            print(f"stale       {fault.name:34} {fault.stale} ({fault.source})")
        print(f"{len(faults)} faults in {len(lists)} lists, {len(outcomes)} broken, "
              f"{len(stale)} stale")
        marks_status = check_marks()
        return 1 if outcomes or marks_status else 0

    print(f"copy: {copy}", flush=True)
    setup = Checker(copy, args.jobs)
    try:
        started = time.monotonic()
        setup.prepare(faults)
        print(f"copy built in {time.monotonic() - started:.0f} s", flush=True)
        started = time.monotonic()
        for fault in faults:
            outcome = setup.try_fault(fault, args.run_equivalent)
            outcomes.append(outcome)
            timing = f"{outcome.seconds:5.1f} s" if outcome.seconds else "       "
            mark = " (yet marked equivalent)" if outcome.status == "killed" and fault.equivalent else ""
            print(f"{outcome.status:11} {timing}  {fault.name:34} {outcome.detail}{mark}",
                  flush=True)
    except KeyboardInterrupt:
        print("stopped; the copy holds no fault", flush=True)
        return 130

    counts = {status: sum(o.status == status for o in outcomes)
              for status in ("killed", "survived", "equivalent", "broken", "stale")}
    tried = [o for o in outcomes if o.seconds]
    elapsed = time.monotonic() - started
    print(f"{len(outcomes)} faults: {counts['killed']} killed, {counts['survived']} survived, "
          f"{counts['equivalent']} equivalent, {counts['broken']} broken, "
          f"{counts['stale']} stale; "
          f"{elapsed:.0f} s, {elapsed / max(len(tried), 1):.1f} s per fault built "
          f"({sum(o.build_seconds for o in tried) / max(len(tried), 1):.1f} s of it building)")
    # A test that kills a fault marked equivalent shows the mark is wrong.
    failing = [o for o in outcomes
               if o.status in ("broken", "survived") or (o.status == "killed" and o.fault.equivalent)]
    for outcome in failing:
        print(f"  {outcome.status}: {outcome.fault.name} ({outcome.fault.source}): {outcome.fault.rule}")
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main())
