#!/usr/bin/env python3
"""Where the compile time of a clean build of the derive goes.

1. Units: a crate using quillmark is built clean with `cargo build -vv`, and
   the commands it ran are run again, one at a time: each C++ unit at the
   exact command the build script printed (`running: ...`), the `rustc` of
   the build script and the `rustc` of the proc-macro crate, both as cargo
   printed them (`Running ...`), each from an empty incremental cache. For
   each: wall time (median of R runs) and instructions under callgrind,
   child processes included (the compiler driver's `cc1plus` and `as`).
2. Headers: the time and instructions of compiling a file that includes
   nothing but one standard header, for each one the core includes (found by
   grepping the core's directories), and all of them at once; in C++17 and
   C++20 mode, at -O0 and -Og, with GCC and, when installed, Clang.

Usage: python3 bench/compile_cost.py [--reps R] [--jobs J] [--skip-units]
       [--skip-headers] [--counter callgrind|perf] [--out DIR]
"""

import argparse
import concurrent.futures
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import gen  # noqa: E402
import run  # noqa: E402

# Flags of the build script other than the language mode and the optimisation
# level, so that a header costs what it costs there.
UNIT_FLAGS = ["-fPIC", "-Wall", "-Wextra", "-ffunction-sections", "-fdata-sections"]
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def split_command(text):
    """(env, argv, cwd) of a printed command line: a leading `cd dir &&` is
    the directory it runs in (the build script's compiles run in OUT_DIR;
    cargo's rustc runs in the package, REPO here); leading `NAME=value`
    words are the environment, as cargo prints them."""
    words = shlex.split(text)
    cwd = REPO
    if len(words) > 3 and words[0] == "cd" and words[2] == "&&":
        cwd = words[1]
        words = words[3:]
    env = {}
    while words and ASSIGNMENT.match(words[0]):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    return env, words, cwd


def build_commands(cargo, root):
    """The commands of a clean `cargo build -vv` of a crate using the derive:
    {"units": [(env, argv)], "build.rs": (env, argv), "adapter": (env, argv)}."""
    crate = os.path.join(root, "crate")
    target = os.path.join(root, "target")
    gen.generate("quillmark", 1, crate, REPO, cargo.packaged)
    shutil.rmtree(target, ignore_errors=True)
    log("clean cargo build -vv")
    done = subprocess.run(
        cargo.command("build", "-vv", "--manifest-path", os.path.join(crate, "Cargo.toml")),
        env=dict(cargo.env, CARGO_TARGET_DIR=target), cwd=crate,
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit(f"the build failed:\n{done.stdout[-4000:]}")
    found = {"units": []}
    for line in done.stdout.splitlines():
        m = re.match(r"\[quillmark-core [^\]]*\] running: (.*)$", line)
        if m:
            found["units"].append(split_command(m.group(1)))
            continue
        m = re.match(r"\s*Running `(.*)`$", line)
        if not m or "--crate-name" not in m.group(1):
            continue
        env, argv, _ = split_command(m.group(1))
        name = argv[argv.index("--crate-name") + 1]
        if name == "build_script_build" and env.get("CARGO_PKG_NAME") == "quillmark-core":
            found["build.rs"] = (env, argv)
        elif name == "quillmark":
            found["adapter"] = (env, argv)
    if not found["units"] or "build.rs" not in found:
        sys.exit("cannot find the build script's commands in cargo's output:\n"
                 + done.stdout[-4000:])
    return found


def private_object(argv, directory):
    """The command with its `-o` output moved to a file of our own, so that a
    rerun leaves the build's object alone."""
    argv = list(argv)
    if "-o" in argv[:-1]:
        at = argv.index("-o") + 1
        argv[at] = os.path.join(directory, os.path.basename(argv[at]))
    return argv


def private_incremental(argv, directory):
    """The command with its incremental cache, if any, moved to `directory`,
    which every run starts empty: cargo builds a path dependency
    incrementally, and a rerun on the build's cache would redo nothing."""
    argv = list(argv)
    for at, arg in enumerate(argv):
        if arg.startswith("incremental=") and at > 0 and argv[at - 1] == "-C":
            argv[at] = "incremental=" + directory
    return argv


def fresh_incremental(argv):
    for at, arg in enumerate(argv):
        if arg.startswith("incremental=") and at > 0 and argv[at - 1] == "-C":
            directory = arg.split("=", 1)[1]
            shutil.rmtree(directory, ignore_errors=True)


def timed(argv, env, cwd, reps):
    """Median wall time of `reps` runs, which must succeed."""
    walls = []
    for _ in range(reps):
        fresh_incremental(argv)
        start = time.perf_counter()
        done = subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        walls.append(time.perf_counter() - start)
        if done.returncode != 0:
            raise RuntimeError(f"{shlex.join(argv)} failed:\n{done.stdout[-3000:]}")
    return statistics.median(walls)


def counted(argv, env, cwd, counter):
    """{part: instructions} of one run, child processes included."""
    fresh_incremental(argv)
    if counter == "perf":
        fd, out = tempfile.mkstemp(prefix="qm-perf-")
        os.close(fd)
        subprocess.run(["perf", "stat", "-x,", "-o", out, "-e", "instructions:u", "--", *argv],
                       env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        with open(out) as f:
            total = run.perf_count(f.read())
        os.unlink(out)
        return {"all": total or 0}
    profiles = tempfile.mkdtemp(prefix="qm-cg-")
    try:
        subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes", "--quiet",
                        "--dump-instr=no", "--dump-line=no",
                        f"--callgrind-out-file={profiles}/%p.out", *argv],
                       env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        return run.read_profiles(profiles)
    finally:
        shutil.rmtree(profiles, ignore_errors=True)


def measure_all(jobs, reps, counter, pool_size):
    """[(label, wall, {part: instructions})] of (label, argv, env, cwd) jobs:
    the timings one at a time, then the counts in parallel (they do not
    depend on the load)."""
    walls = []
    for label, argv, env, cwd in jobs:
        log(f"timing {label}")
        walls.append(timed(argv, env, cwd, reps))
    log(f"counting instructions of {len(jobs)} commands ({counter})")
    with concurrent.futures.ThreadPoolExecutor(pool_size) as pool:
        counts = list(pool.map(lambda job: counted(job[1], job[2], job[3], counter), jobs))
    return [(job[0], wall, count) for job, wall, count in zip(jobs, walls, counts)]


def fmt_g(count):
    return f"{count / 1e9:.2f}"


def unit_report(cargo, root, reps, counter, pool_size):
    commands = build_commands(cargo, root)
    scratch = os.path.join(root, "objects")
    os.makedirs(scratch, exist_ok=True)
    jobs = []
    for env, argv, cwd in commands["units"]:
        unit = next((a for a in argv if a.endswith(".cpp")), argv[-1])
        jobs.append((f"C++ unit `{os.path.basename(unit)}`", private_object(argv, scratch),
                     dict(cargo.env, **env), cwd))
    for key, label in (("build.rs", "`rustc` of build.rs"),
                       ("adapter", "`rustc` of the proc-macro crate")):
        if key in commands:
            env, argv = commands[key]
            argv = private_incremental(argv, os.path.join(scratch, "incremental-" + key))
            jobs.append((label, argv, dict(cargo.env, **env), REPO))
    lines = [
        "Units of a clean build, each command as the build ran it "
        f"(wall: median of {reps} runs one at a time; instructions: {counter}, "
        "children included).",
        "",
        "| command | wall s | instr G | of which the compiler proper |",
        "|---|---:|---:|---:|",
    ]
    for label, wall, parts in measure_all(jobs, reps, counter, pool_size):
        proper = sum(v for k, v in parts.items() if k in ("cc1plus", "clang", "clang++")
                     or k.startswith("rustc"))
        lines.append(f"| {label} | {wall:.2f} | {fmt_g(sum(parts.values()))} | "
                     f"{fmt_g(proper) if counter == 'callgrind' else '–'} |")
    lines += ["", "Commands:", ""]
    for env, argv, cwd in commands["units"]:
        lines.append(f"    cd {shlex.quote(cwd)} && " + shlex.join(argv))
    return lines


def core_dirs():
    """The core's directories, as core/sources.txt lists them, from the
    repository's root."""
    path = os.path.join(REPO, "core", "sources.txt")
    if not os.path.exists(path):
        return ["core/src", "core/src/syntax"]
    dirs = []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) == 2 and words[0] == "core":
                dirs.append(os.path.join("core", words[1]))
    return dirs


def core_headers():
    found = set()
    for directory in core_dirs():
        full = os.path.join(REPO, directory)
        for name in sorted(os.listdir(full)):
            if not name.endswith((".cpp", ".hpp", ".h")):
                continue
            with open(os.path.join(full, name), encoding="utf-8") as f:
                found.update(re.findall(r"^\s*#\s*include\s*<([^>]+)>", f.read(), re.M))
    return sorted(found)


def compilers(gcc, clang):
    found = []
    for name in (gcc, clang):
        if name and shutil.which(name):
            found.append(name)
        elif name:
            log(f"{name} is not installed; skipped")
    return found


def header_report(headers, compiler_names, reps, counter, pool_size, root):
    probes = os.path.join(root, "headers")
    os.makedirs(probes, exist_ok=True)
    sources = {"(empty file)": []}
    sources.update({f"<{h}>": [h] for h in headers})
    sources["all of them"] = headers
    files = {}
    for label, included in sources.items():
        path = os.path.join(probes, re.sub(r"[^A-Za-z0-9]+", "_", label).strip("_") + ".cpp")
        with open(path, "w") as f:
            f.write("".join(f"#include <{h}>\n" for h in included))
        files[label] = path
    modes = [(std, opt) for std in ("c++17", "c++20") for opt in ("-O0", "-Og")]
    lines = []
    for compiler in compiler_names:
        jobs = []
        for label, path in files.items():
            for std, opt in modes:
                # Counts run in parallel: each probe has an object of its own.
                obj = os.path.join(probes, f"{compiler}-{std}{opt}-{os.path.basename(path)}.o")
                argv = [compiler, f"-std={std}", opt, *UNIT_FLAGS, "-c", path, "-o", obj]
                jobs.append(((label, std, opt), argv, None, probes))
        measured = {key: (wall, sum(parts.values()))
                    for key, wall, parts in measure_all(jobs, reps, counter, pool_size)}
        empty = {mode: measured[("(empty file)",) + mode] for mode in modes}

        def net(label, mode):
            wall, instr = measured[(label,) + mode]
            return wall - empty[mode][0], instr - empty[mode][1]

        order = sorted((label for label in files if label != "(empty file)"),
                       key=lambda label: -net(label, ("c++20", "-Og"))[1])
        version = subprocess.run([compiler, "--version"], capture_output=True,
                                 text=True).stdout.splitlines()[0]
        lines += [
            f"Headers with {version}: each one alone in a file, net of an empty file "
            f"(ms: median of {reps}; M instructions: {counter}).",
            "",
            "| header | " + " | ".join(f"{std} {opt} ms | M" for std, opt in modes) + " |",
            "|---|" + "---:|---:|" * len(modes),
            "| (empty file, absolute) | " + " | ".join(
                f"{empty[m][0] * 1e3:.0f} | {empty[m][1] / 1e6:.0f}" for m in modes) + " |",
        ]
        for label in order:
            cells = []
            for mode in modes:
                wall, instr = net(label, mode)
                cells.append(f"{wall * 1e3:.0f} | {instr / 1e6:.0f}")
            lines.append(f"| {label} | " + " | ".join(cells) + " |")
        lines.append("")
    return lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reps", type=int, default=3, help="timed runs per command")
    parser.add_argument("--jobs", type=int, default=3, help="instruction counts at once")
    parser.add_argument("--counter", choices=("callgrind", "perf"), default="callgrind")
    parser.add_argument("--gcc", default="g++-12")
    parser.add_argument("--clang", default="clang++-14")
    parser.add_argument("--skip-units", action="store_true")
    parser.add_argument("--skip-headers", action="store_true")
    parser.add_argument("--online", action="store_true",
                        help="let cargo use crates.io when it answers")
    parser.add_argument("--path-deps", action="store_true",
                        help="build quillmark as a path dependency (incrementally) "
                             "instead of packaged, as users get it")
    parser.add_argument("--out", default=os.path.join(HERE, "out"))
    args = parser.parse_args(argv)
    if args.counter == "callgrind" and not shutil.which("valgrind"):
        parser.error("counting under callgrind needs valgrind (or use --counter perf)")
    root = os.path.join(os.path.abspath(args.out), "compile-cost")
    os.makedirs(root, exist_ok=True)

    report = ["# Where the compile time of a clean build goes", ""]
    if not args.skip_units:
        cargo = run.Cargo(args.online)
        if not args.path_deps:
            cargo.use_packaged(root)
        report += unit_report(cargo, root, args.reps, args.counter, args.jobs) + [""]
    if not args.skip_headers:
        headers = core_headers()
        log("headers the core includes: " + " ".join(headers))
        report += header_report(headers, compilers(args.gcc, args.clang), args.reps,
                                args.counter, args.jobs, root)
    text = "\n".join(report)
    with open(os.path.join(root, "..", "compile-cost.md"), "w") as f:
        f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main(sys.argv[1:])
