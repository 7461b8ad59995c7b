#!/usr/bin/env python3
"""The layering check on small fixture trees: it names each include that
climbs against the arrows, and lets through what the rules allow."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layering.py")

RULES = """\
common:
program: common
link:    common
tests:   *
"""


def run(files):
    """Writes the fixture tree and runs the checker on it: (exit code, lines)."""
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "rules.txt"), "w") as f:
            f.write(RULES)
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECKER, "--root", root, "--rules", os.path.join(root, "rules.txt")],
                              capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


class LayeringCheck(unittest.TestCase):
    def test_allowed_includes_pass(self):
        cases = {
            "own folder and an allowed one": {"program/A.cpp": '#include "program/A.h"\n#include "common/Clock.h"\n'},
            "system and Qt headers are not ours": {"link/L.cpp": "#include <sys/stat.h>\n#include <QtCore/QString>\n"},
            "a header beside the file": {"link/L.cpp": '#include "L.h"\n'},
            "tests may include anything": {"tests/T.cpp": '#include "program/A.h"\n#include "link/L.h"\n'},
            "files without C++ are not looked at": {"program/notes.txt": '#include "link/L.h"\n'},
        }
        for name, files in cases.items():
            with self.subTest(name):
                self.assertEqual(run(files), (0, []))

    def test_include_against_the_arrows_fails_with_one_line_naming_file_and_rule(self):
        cases = {
            "a low folder includes a high one": (
                {"link/L.cpp": '// the link\n#include "program/A.h"\n'},
                'link/L.cpp:2: includes "program/A.h" - folder link/ may use only common/'),
            "angle brackets count too": (
                {"program/A.h": "#include <link/L.h>\n"},
                'program/A.h:1: includes "link/L.h" - folder program/ may use only common/'),
            "a relative path that climbs": (
                {"program/sub/B.cpp": '#include "../../link/L.h"\n'},
                'program/sub/B.cpp:1: includes "../../link/L.h" - folder program/ may use only common/'),
            "a folder that may use nothing": (
                {"common/C.h": '  #  include "program/A.h"\n'},
                'common/C.h:1: includes "program/A.h" - folder common/ may use only nothing outside itself'),
            "a folder without a rule": (
                {"plot/P.cpp": "int x;\n"},
                "plot/: holds C++ files but has no layering rule - add it to the rules file"),
        }
        for name, (files, line) in cases.items():
            with self.subTest(name):
                self.assertEqual(run(files), (1, [line]))

    def test_every_breach_is_reported(self):
        code, lines = run({"link/L.cpp": '#include "program/A.h"\n#include "program/B.h"\n',
                           "common/C.h": '#include "link/L.h"\n'})
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 3)


if __name__ == "__main__":
    unittest.main()
