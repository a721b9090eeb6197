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
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MUTANTS = ROOT / "tests" / "mutants"
KEYS = ("fault", "file", "find", "replace", "rule", "labels", "equivalent")
REQUIRED = ("fault", "file", "find", "replace", "rule", "labels")
TEST_TIMEOUT = 120  # seconds per test: a fault can make a loop endless
OPTIMIZE = "-O2 -DNDEBUG"  # RelWithDebInfo's flags, less -g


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


@dataclass
class Outcome:
    fault: Fault
    status: str  # killed, survived, equivalent, broken
    detail: str = ""
    seconds: float = 0.0
    build_seconds: float = 0.0


def parse_list(path):
    """The faults of one list file, in order."""
    faults = []
    entry = {}
    start = 0

    def finish():
        if not entry:
            return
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

    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        if line.startswith("#"):
            continue
        if not line.strip():
            finish()
            entry = {}
            continue
        key, colon, value = line.partition(":")
        if not colon or key not in KEYS:
            raise SystemExit(f"{path.relative_to(ROOT)}:{number}: not a `key: value` line: {line}")
        if key in entry:
            raise SystemExit(f"{path.relative_to(ROOT)}:{number}: `{key}` given twice")
        if not entry:
            start = number
        entry[key] = value[1:] if value.startswith(" ") else value
    finish()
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
            fault.problem = f"no file {fault.file}"
            continue
        count = target.read_text(encoding="utf-8").count(fault.find)
        if count != 1:
            fault.problem = f"find occurs {count} times in {fault.file}, not once"
    if name_filter:
        pattern = re.compile(name_filter)
        faults = [fault for fault in faults if pattern.search(fault.name)]
    return faults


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
    """The files of the work tree: tracked, and new ones not ignored."""
    _, out = run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], ROOT)
    return [name for name in out.split("\0") if name and (ROOT / name).is_file()]


def sync_copy(copy):
    """Makes `copy` hold the work tree's files; unchanged files keep their times, so a reused
    build rebuilds only what changed."""
    copy.mkdir(parents=True, exist_ok=True)
    wanted = set(tree_files())
    for name in wanted:
        source, target = ROOT / name, copy / name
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


def label_regex(labels):
    return "^(" + "|".join(re.escape(label) for label in labels) + ")$"


class Checker:
    def __init__(self, copy, jobs):
        self.copy = copy
        self.build = copy / "build" / "linux"
        self.jobs = jobs
        self.label_targets = set()

    def prepare(self, faults):
        """Brings the copy up to date and builds what the faults' tests run."""
        sync_copy(self.copy)
        # The linux preset without debug information: the same code, compiled and linked in
        # about a third less time. Configured on every run, so a copy made before follows.
        status, out = run(["cmake", "--preset", "linux", f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={OPTIMIZE}"],
                          self.copy)
        if status:
            raise SystemExit("configuring the copy failed:\n" + out)
        status, out = run(["ninja", "-C", str(self.build), "-t", "targets", "all"], None)
        self.label_targets = {line.split(":")[0] for line in out.splitlines()
                              if line.startswith("tests-")}
        targets = sorted({t for f in faults if not f.problem for t in self.targets_for(f)})
        if not targets:
            return
        status, out = run(["ninja", "-C", str(self.build), f"-j{self.jobs}"] + targets, None)
        if status:
            raise SystemExit("building the copy failed:\n" + out[-4000:])

    def targets_for(self, fault):
        """The targets the tests of the fault's labels run (add_label_targets)."""
        return [f"tests-{label}" for label in fault.labels
                if f"tests-{label}" in self.label_targets]

    def try_fault(self, fault, run_equivalent):
        if fault.problem:
            return Outcome(fault, "broken", fault.problem)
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
        failed = re.findall(r"^\s*\d+ - (\S+) \(", out, re.MULTILINE)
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


def default_copy():
    digest = hashlib.sha1(str(ROOT).encode()).hexdigest()[:8]
    return Path(tempfile.gettempdir()) / f"barterquill-mutation-{digest}"


def stop(signum, frame):
    raise KeyboardInterrupt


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
    args = parser.parse_args()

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
        print(f"{len(faults)} faults in {len(lists)} lists, {len(outcomes)} broken")
        return 1 if outcomes else 0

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
              for status in ("killed", "survived", "equivalent", "broken")}
    tried = [o for o in outcomes if o.seconds]
    elapsed = time.monotonic() - started
    print(f"{len(outcomes)} faults: {counts['killed']} killed, {counts['survived']} survived, "
          f"{counts['equivalent']} equivalent, {counts['broken']} broken; "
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
