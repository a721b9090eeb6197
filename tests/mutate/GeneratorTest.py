#!/usr/bin/env python3
"""The mutation check's generator (scripts/mutate.py) on tests/mutate/fixture.cpp: the faults
each operator makes, the lines it must leave alone, equivalent marks in the code that follow
their line, and the faults drawn from the newest lines. Exits 77 (CTest's skip) when libclang's bindings are missing."""

import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "scripts"))
import mutate  # noqa: E402

CINDEX = mutate.load_clang()
ARGS = ["-std=c++20", "-xc++"]


def generate(folder, windows=False):
    return mutate.generate_file(CINDEX, "fixture.cpp", folder, ARGS, windows=windows)


def tagged(lines):
    """{tag: line number} of the fixture's `// tag:<name>` lines, and the `// arid` lines."""
    tags, arid = {}, []
    for number, line in enumerate(lines, start=1):
        if "// tag:" in line:
            tags[line.split("// tag:")[1].strip()] = number
        elif line.rstrip().endswith("// arid"):
            arid.append(number)
    return tags, arid


class Generator(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="mutate-test-"))
        self.lines = (HERE / "fixture.cpp").read_text().splitlines()
        self.write(self.lines)

    def write(self, lines):
        (self.folder / "fixture.cpp").write_text("\n".join(lines) + "\n")

    def mutated(self, mutants, line):
        return {(m.operator, m.mutated.split("//")[0].strip()) for m in mutants if m.line == line}

    def test_each_operator_makes_its_faults(self):
        mutants = generate(self.folder)
        tags, _ = tagged(self.lines)
        expected = {
            "loop": [("relational", "for (int i = 0; i <= size; ++i) {"),
                     ("constant", "for (int i = 1; i < size; ++i) {")],
            "skip": [("relational", "if (values[i] != 3 && i > 1) continue;"),
                     ("logical", "if (values[i] == 3 || i > 1) continue;"),
                     ("bound", "if (values[i] == 3 && i > 2) continue;"),
                     ("bound", "if (values[i] == 4 && i > 1) continue;"),
                     ("negate", "if (!(values[i] == 3 && i > 1)) continue;")],
            "add": [("arithmetic", "total -= values[i] * 2;"),
                    ("arithmetic", "total += values[i] / 2;"),
                    ("remove", "")],
            "call": [("remove", "")],
            "increment": [("remove", "")],
            "output": [("remove", "")],
            "while": [("negate", "while (!(total > LIMIT)) break;"),
                      ("relational", "while (total >= LIMIT) break;")],
            "return": [("return", "return {};")],
            "ternary": [("negate", "return !(value > 0) ? true : false;"),
                        ("constant", "return value > 0 ? false : false;")],
            "constant": [("return", "bool never() { return true; }")],
        }
        for tag, faults in expected.items():
            found = self.mutated(mutants, tags[tag])
            for fault in faults:
                self.assertIn(fault, found, f"line `{tag}`")
        # A fault stays on one line: the split condition is negated only piece by piece.
        self.assertEqual([m for m in mutants if "\n" in m.original], [])
        self.assertIn(("relational", "total <= 200) {"), self.mutated(mutants, tags["split"]))
        # The macro's value is the preprocessor's, not this file's code.
        self.assertNotIn(("bound", "while (total > 11) break;"), self.mutated(mutants, tags["while"]))
        # `continue` shares its line with the `if`: not a line of its own.
        self.assertNotIn("remove", {op for op, _ in self.mutated(mutants, tags["skip"])})

    def test_arid_lines_offer_no_fault(self):
        mutants = generate(self.folder)
        _, arid = tagged(self.lines)
        self.assertEqual(len(arid), 5)
        for number in arid:
            self.assertEqual(self.mutated(mutants, number), set(), self.lines[number - 1])
        # Comments, the include-like macro and the declarations above the code offer none either.
        first_code = min(m.line for m in mutants)
        self.assertGreater(first_code, 17)

    def test_windows_half_is_found_and_marked(self):
        if mutate.mingw_args() is None:
            self.skipTest("no MinGW-w64 headers")
        tags, _ = tagged(self.lines)
        linux = generate(self.folder)
        self.assertNotIn(tags["windows"], {m.line for m in linux})
        windows = generate(self.folder, windows=True)
        self.assertIn(("arithmetic", "int onlyOnWindows(int value) { return value - 1; }"),
                      self.mutated(windows, tags["windows"]))
        self.assertTrue(all(m.windows for m in windows))
        self.assertEqual({m.line for m in windows}, {tags["windows"]})

    def marked(self, lines):
        """The faults of `lines` that a mark covers, and the marks' problems."""
        self.write(lines)
        marks = mutate.load_marks(["fixture.cpp"], root=self.folder)
        found = {"fixture.cpp": generate(self.folder)}
        mutate.apply_marks(found, marks)
        return [m for m in found["fixture.cpp"] if m.mark], [m.problem for m in marks]

    def with_mark(self, tag, mark_lines, lines=None):
        lines = list(lines or self.lines)
        tags, _ = tagged(lines)
        at = tags[tag] - 1
        return lines[:at] + mark_lines + lines[at:]

    def test_a_mark_holds_its_operator_on_the_next_code_line_wherever_it_moves(self):
        tags, _ = tagged(self.lines)
        mark = ["    // mutate: equivalent arithmetic: for the test, a reason",
                "    //   that goes on over a second line"]
        # Three lines above it: the mark and its line move down together.
        lines = ["", "", ""] + self.with_mark("add", mark)
        marked, problems = self.marked(lines)
        self.assertEqual(problems, [""])
        self.assertEqual({(m.line, m.operator) for m in marked},
                         {(tags["add"] + 3 + len(mark), "arithmetic")})
        self.assertEqual(marked[0].mark, "for the test, a reason that goes on over a second line")
        # A rename on the marked line keeps the mark.
        renamed = [l.replace("total", "sum") for l in lines]
        marked, problems = self.marked(renamed)
        self.assertEqual(problems, [""])
        self.assertEqual({m.operator for m in marked}, {"arithmetic"})

    def test_a_mark_over_a_line_without_its_fault_is_broken(self):
        # The marked line lost its arithmetic: the mark is reported, not silently kept.
        lines = self.with_mark("call", ["    // mutate: equivalent arithmetic: for the test"])
        marked, problems = self.marked(lines)
        self.assertEqual(marked, [])
        self.assertEqual(len(problems), 1)
        self.assertIn("no arithmetic fault", problems[0])
        for bad, problem in (("// mutate: equivalent sideways: why", "no operator"),
                             ("// mutate: equivalent remove:", "no reason")):
            _, problems = self.marked(self.with_mark("call", ["    " + bad]))
            self.assertIn(problem, problems[0])


class Recent(unittest.TestCase):
    def test_newest_commit_first_one_fault_per_line_up_to_the_count(self):
        def mutant(line, operator="relational", mark=""):
            return mutate.Mutant("a.cpp", line, 0, 1, "<", "<=", operator, "f", mark=mark)
        found = {"a.cpp": [mutant(1), mutant(2), mutant(3, mark="why"), mutant(4), mutant(5)]}
        stamped = [(100, "old", "a.cpp", 1), (300, "new", "a.cpp", 4), (300, "new", "a.cpp", 3),
                   (200, "mid", "a.cpp", 2), (300, "new", "a.cpp", 5)]
        chosen = mutate.pick_recent(found, stamped, 1, 3)
        # Line 3's only fault is marked: the newest commit offers lines 4 and 5, then line 2.
        self.assertEqual(sorted(m.line for m in chosen[:2]), [4, 5])
        self.assertEqual(chosen[2].line, 2)
        self.assertEqual([m.line for m in mutate.pick_recent(found, stamped, 1, 10)][-1], 1)


class Outcome(unittest.TestCase):
    def test_the_killing_test_is_a_failed_one_not_a_skipped_one(self):
        out = ("The following tests did not run:\n"
               "\t127 - trades.core.TimeText.LocalTimes (Skipped)\n\n"
               "The following tests FAILED:\n"
               "\t 12 - module.lifecycle.Starts (Failed)\n"
               "\t 40 - trades.export-roundtrip (Not Run)\n")
        self.assertEqual(mutate.failed_tests(out),
                         ["module.lifecycle.Starts", "trades.export-roundtrip"])
        self.assertEqual(mutate.failed_tests("100% tests passed\n"), [])


if __name__ == "__main__":
    if CINDEX is None:
        print("libclang's Python bindings (python3-clang) are missing: skipped")
        sys.exit(77)
    unittest.main()
