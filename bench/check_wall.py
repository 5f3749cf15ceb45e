#!/usr/bin/env python3
"""What `cargo quillmark check` costs an editor over `cargo check`.

A crate whose library is one error module of 12 types deriving Display
(structs and enums, named and positional fields, format specs), checked
once to warm its target directory. Then, R rounds: before each run, one
doc line of the module is edited (as a save in the editor does), and the
two commands run interleaved, in alternating order, each as rust-analyzer
runs it (`--message-format=json`). Reported: the median wall time of each
and their ratio (the goal: at most 1.1).

Usage: python3 bench/check_wall.py [--reps R] [--tool PATH] [--out DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

MODULE_TYPES = [
    ("struct", "/// file {path} not found", "NotFound { pub path: String }"),
    ("struct", "/// {0} bytes over the limit of {1}", "TooLarge(pub u64, pub u64)"),
    ("struct", "/// user {name:?} has no access", "Denied { pub name: String }"),
    ("struct", "/// timed out after {secs:>4} s", "Timeout { pub secs: u32 }"),
    ("struct", "/// checksum {0:#x} is wrong", "Checksum(pub u32)"),
    ("struct", "/// connection closed", "Closed"),
    ("enum", None, "Parse {\n    /// unexpected {0:?}\n    Token(char),\n    /// line {line} ends early\n    Eof { line: usize },\n    /// empty input\n    Empty,\n}"),
    ("enum", None, "Io {\n    /// cannot read {0}\n    Read(String),\n    /// cannot write {path}\n    Write { path: String },\n}"),
    ("struct", "/// value {value:+} is out of range", "Range { pub value: i64 }"),
    ("struct", "/// {key} is set twice", "Duplicate { pub key: String }"),
    ("enum", None, "Net {\n    /// host {host} unreachable\n    Unreachable { host: String },\n    /// port {0} is taken\n    Taken(u16),\n    /// refused\n    Refused,\n}"),
    ("struct", "/// version {major}.{minor} is unsupported", "Version { pub major: u8, pub minor: u8 }"),
]


def module_text(edit):
    out = ["use quillmark::Display;\n"]
    for k, (kind, doc, body) in enumerate(MODULE_TYPES):
        if k == 0:
            doc = doc + (" (edit %d)" % edit)
        out.append("\n")
        if doc:
            out.append(doc + "\n")
        out.append("#[derive(Debug, Display)]\n")
        if kind == "struct":
            out.append("pub struct " + body + (";" if not body.endswith("}") else "") + "\n")
        else:
            out.append("pub enum " + body + "\n")
    return "".join(out)


def write_crate(dir):
    os.makedirs(os.path.join(dir, "src"), exist_ok=True)
    with open(os.path.join(dir, "Cargo.toml"), "w") as f:
        f.write('[package]\nname = "check_wall"\nversion = "0.1.0"\nedition = "2021"\n'
                'publish = false\n\n[dependencies]\nquillmark = { path = "%s" }\n\n[workspace]\n'
                % REPO)
    with open(os.path.join(dir, "src", "lib.rs"), "w") as f:
        f.write("pub mod errors;\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=15)
    ap.add_argument("--tool", help="cargo-quillmark to measure (default: a release build)")
    ap.add_argument("--out", default=os.path.join(REPO, "bench", "out", "check-wall"))
    args = ap.parse_args()

    env = dict(os.environ)
    # Debian's crates, without asking crates.io each time (scripts/cargo.sh's home).
    subprocess.run([os.path.join(REPO, "scripts", "cargo.sh"), "--version"], check=True,
                   stdout=subprocess.DEVNULL)
    env["CARGO_HOME"] = os.path.join(REPO, ".cargo-home")
    env["CARGO"] = shutil.which("cargo")
    env.pop("CARGO_TERM_COLOR", None)
    tool = args.tool
    if tool is None:
        subprocess.run([os.path.join(REPO, "scripts", "cargo.sh"), "build", "--release",
                        "-p", "cargo-quillmark", "--bin", "cargo-quillmark", "-j", "3"],
                       check=True, cwd=REPO)
        tool = os.path.join(REPO, "target", "release", "cargo-quillmark")
    crate = args.out
    write_crate(crate)
    module = os.path.join(crate, "src", "errors.rs")
    commands = {
        "cargo check": [env["CARGO"], "check", "--message-format=json"],
        "cargo quillmark check": [tool, "quillmark", "check", "--message-format=json"],
    }
    edit = 0

    def run(name):
        nonlocal edit
        edit += 1
        with open(module, "w") as f:
            f.write(module_text(edit))
        started = time.perf_counter()
        done = subprocess.run(commands[name], cwd=crate, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - started
        if done.returncode != 0:
            sys.exit("%s failed with status %d" % (name, done.returncode))
        return wall

    # Warm: the dependencies built, each command run once.
    for name in commands:
        run(name)
    walls = {name: [] for name in commands}
    names = list(commands)
    for r in range(args.reps):
        for name in (names if r % 2 == 0 else names[::-1]):
            walls[name].append(run(name))
    medians = {name: statistics.median(w) for name, w in walls.items()}
    print("| command | median wall (s) | runs |")
    print("|---|---:|---:|")
    for name in names:
        print("| `%s` | %.3f | %d |" % (name, medians[name], len(walls[name])))
    ratio = medians["cargo quillmark check"] / medians["cargo check"]
    print("\nratio %.3f (goal: at most 1.1)" % ratio)


if __name__ == "__main__":
    main()
