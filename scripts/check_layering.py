#!/usr/bin/env python3
"""Fails when a source file includes from a folder its component may not use.

Usage: check_layering.py [--root DIR] [--rules FILE]

The rules (scripts/layering.txt) list, for each top-level folder, the
folders its files may include from. Every #include "folder/..." or
<folder/...> whose first component is a listed folder is checked; anything
else (Qt, the system) is not ours and passes. Each breach is one line:
    path:line: includes "x/y.h" - folder a/ may use only b/, c/
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SKIPPED_DIRS = {"build", ".git"}


def read_rules(path):
    rules = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            folder, sep, allowed = line.partition(":")
            if not sep or not folder.strip():
                raise ValueError(f"{path}:{number}: expected 'folder: allowed folders'")
            rules[folder.strip()] = set(allowed.split())
    return rules


def source_files(root):
    for top in sorted(os.listdir(root)):
        top_path = os.path.join(root, top)
        if not os.path.isdir(top_path) or top in SKIPPED_DIRS or top.startswith("."):
            continue
        for folder, dirs, files in os.walk(top_path):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield top, os.path.join(folder, name)


def included_folder(root, source, target, folders):
    """The top-level folder an include reaches, or None when it is not ours."""
    first = target.split("/", 1)[0]
    if first in folders and "/" in target:
        return first
    if target.startswith("."):
        resolved = os.path.relpath(os.path.normpath(os.path.join(os.path.dirname(source), target)), root)
        top = resolved.split(os.sep, 1)[0]
        return top if top in folders else None
    return None


def check(root, rules):
    problems = []
    unruled = set()
    for top, path in source_files(root):
        rel = os.path.relpath(path, root)
        if top not in rules:
            unruled.add(top)
            continue
        allowed = rules[top]
        if "*" in allowed:
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                reached = included_folder(root, path, m.group(1), rules.keys())
                if reached is None or reached == top or reached in allowed:
                    continue
                may = ", ".join(f"{a}/" for a in sorted(allowed)) or "nothing outside itself"
                problems.append(f'{rel}:{number}: includes "{m.group(1)}" - folder {top}/ may use only {may}')
    for top in sorted(unruled):
        problems.append(f"{top}/: holds C++ files but has no layering rule - add it to the rules file")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--rules", default=os.path.join(here, "layering.txt"))
    args = parser.parse_args()
    try:
        rules = read_rules(args.rules)
    except (OSError, ValueError) as e:
        print(f"layering: {e}", file=sys.stderr)
        return 2
    problems = check(args.root, rules)
    for p in problems:
        print(p)
    if problems:
        print(f"layering: {len(problems)} include(s) against the arrows", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
