#!/usr/bin/env python3
"""Checks what an install compiled, from the log of `cargo install -vv`:
each build script's compile commands (`[package version] running: cd OUT_DIR
&& ...`), the unity units they name and the files those include. Every
`.cpp` of the packages that the install built from (directories in SOURCE,
the directory source of scripts/package.sh) must be in exactly one unit,
each unit compiled in one run, every run at the optimised level (-O2), and
the core built once.

Usage: scripts/count_compiles.py INSTALL_LOG SOURCE
"""

import collections
import os
import re
import shlex
import sys

PACKAGES = ("quillmark-core", "cargo-quillmark")


def main(log_path, source):
    runs = []
    builds = 0
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if re.match(r"\s*Compiling quillmark-core ", line):
                builds += 1
            m = re.match(r"\[(\S+) [^\]]*\] running: (.*)$", line)
            if m:
                runs.append((m.group(1), shlex.split(m.group(2))))
    problems = []
    if builds != 1:
        problems.append(f"the core was built {builds} times")
    units = collections.Counter()
    included = collections.Counter()
    for package, words in runs:
        directory, words = words[1], words[3:]
        if "-O2" not in words:
            problems.append(f"{package}: a compile not at -O2: {shlex.join(words)}")
        unit = os.path.join(directory, words[words.index("-c") + 1])
        units[unit] += 1
        with open(unit, encoding="utf-8") as text:
            for line in text:
                if line.startswith('#include "'):
                    included[os.path.realpath(line.split('"')[1])] += 1
    problems += [f"{unit} compiled {count} times" for unit, count in units.items() if count > 1]
    expected = set()
    for entry in os.listdir(source):
        if entry.rsplit("-", 1)[0] in PACKAGES:
            for root, _, files in os.walk(os.path.join(source, entry)):
                expected.update(os.path.realpath(os.path.join(root, f))
                                for f in files if f.endswith(".cpp"))
    if not expected:
        problems.append(f"no packaged .cpp files in {source}")
    problems += [f"{path} compiled {included[path]} times"
                 for path in sorted(expected) if included[path] != 1]
    problems += [f"{path} compiled, though no packaged source"
                 for path in sorted(set(included) - expected)]
    if problems:
        sys.exit("count_compiles: " + "\n  ".join(problems))
    print(f"{len(expected)} .cpp files, each in one of {len(units)} units, "
          f"each unit in one compiler run at -O2; the core built once")


if __name__ == "__main__":
    main(*sys.argv[1:])
