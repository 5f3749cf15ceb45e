#!/usr/bin/env python3
"""Compile-time cost of quillmark against hand-written impls and peer derives.

Two measurements, both printed as Markdown:

1. Per-type cost: `cargo check` of a crate of N derived types after touching
   its lib.rs, so that only that crate recompiles. The flavours run
   interleaved, R times each; medians of wall time, CPU time (user + sys of
   every child process) and user-space instructions, and the overhead per
   type against the hand-written flavour.
2. Clean build: `cargo build` of a crate with one derived type into a fresh
   target directory, so that the derive and all its dependencies build too.

Instructions come from `perf stat -e instructions:u` where the machine has
hardware counters. Where it has none, `--callgrind` counts the per-type
figures under callgrind instead (the bench crate's rustc only; slow), and the
clean-build table goes without instructions.

Usage: python3 bench/run.py [--types N] [--reps R] [--clean-reps R] ...
"""

import argparse
import os
import platform
import re
import resource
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

ALL_FLAVOURS = ("handwritten", "noop", "quillmark", "thiserror", "derive_more")
CLEAN_FLAVOURS = ("handwritten", "noop", "quillmark", "thiserror", "derive_more")
PEERS = {"thiserror": "thiserror-1", "derive_more": "derive_more-0.99"}


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


class Cargo:
    """Runs cargo through the project's wrapper, which falls back to Debian's
    packaged crates when crates.io is out of reach."""

    def __init__(self, online):
        self.wrapper = os.path.join(REPO, "scripts", "cargo.sh")
        self.env = dict(os.environ)
        if not online:
            # The peers' figures are for the versions Debian packages; a
            # registry that answers would pick newer ones.
            self.env["QUILLMARK_OFFLINE"] = "1"
        self.env.pop("RUSTC_WORKSPACE_WRAPPER", None)
        self.env["CARGO_TERM_COLOR"] = "never"

    def command(self, *args):
        if os.path.exists(self.wrapper):
            return ["bash", self.wrapper, *args]
        return ["cargo", *args]


def perf_works():
    if not shutil.which("perf"):
        return False
    try:
        done = subprocess.run(["perf", "stat", "-x,", "-e", "instructions:u", "true"],
                              capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return done.returncode == 0 and perf_count(done.stderr) is not None


def perf_count(text):
    for line in text.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("instructions"):
            return int(fields[0]) if fields[0].isdigit() else None
    return None


class Measure:
    def __init__(self, use_perf):
        self.use_perf = use_perf

    def run(self, cmd, env, cwd):
        """(wall s, CPU s, instructions or None) of one command, which must succeed."""
        perf_out = None
        if self.use_perf:
            fd, perf_out = tempfile.mkstemp(prefix="qm-perf-")
            os.close(fd)
            cmd = ["perf", "stat", "-x,", "-o", perf_out, "-e", "instructions:u", "--", *cmd]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        done = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed:\n{done.stdout[-4000:]}")
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        instructions = None
        if perf_out:
            with open(perf_out) as f:
                instructions = perf_count(f.read())
            os.unlink(perf_out)
        return wall, cpu, instructions


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def touch(path):
    now = time.time()
    os.utime(path, (now, now))


def available_flavours(wanted, online):
    registry = os.environ.get("QUILLMARK_DEBIAN_REGISTRY", "/usr/share/cargo/registry")
    found = []
    for flavour in wanted:
        prefix = PEERS.get(flavour)
        if prefix and not online:
            present = os.path.isdir(registry) and any(
                name.startswith(prefix) for name in os.listdir(registry))
            if not present:
                log(f"skipping {flavour}: not in {registry} "
                    "(apt-get install librust-thiserror-dev librust-derive-more-dev)")
                continue
        found.append(flavour)
    return found


def prepare(cargo, flavours, count, root, subcommand):
    """Generates one crate per flavour and builds it once, dependencies included.
    A flavour that does not build is dropped with its error shown."""
    crates = {}
    for flavour in flavours:
        path = os.path.join(root, flavour)
        gen.generate(flavour, count, path, REPO)
        manifest = os.path.join(path, "Cargo.toml")
        log(f"building {flavour} ({count} types) and its dependencies")
        done = subprocess.run(cargo.command(subcommand, "--manifest-path", manifest),
                              env=cargo.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            log(f"dropping {flavour}: it does not build\n{done.stdout[-3000:]}")
            continue
        crates[flavour] = path
    return crates


def expansion(cargo, flavour, root):
    path = os.path.join(root, flavour)
    gen.generate(flavour, 2 * len(gen.TEMPLATES), path, REPO)
    touch(os.path.join(path, "src", "lib.rs"))
    # The pretty-printer of expanded code is unstable; its output is only
    # compared, never kept.
    env = dict(cargo.env, RUSTC_BOOTSTRAP="1")
    done = subprocess.run(
        cargo.command("rustc", "--lib", "-q", "--manifest-path",
                      os.path.join(path, "Cargo.toml"), "--", "-Zunpretty=expanded"),
        env=env, capture_output=True, text=True)
    if done.returncode != 0:
        return None, done.stderr[-3000:]
    return [line for line in done.stdout.splitlines() if "Generated by bench/gen.py" not in line], ""


def verify_expansion(cargo, root):
    """Whether quillmark's expansion is the hand-written flavour, so that the
    per-type overhead is measured against the very code the derive makes."""
    written, why = expansion(cargo, "handwritten", root)
    derived, why2 = expansion(cargo, "quillmark", root)
    if written is None or derived is None:
        log(f"cannot compare expansions:\n{why}{why2}")
        return False
    if written == derived:
        log("quillmark expands to exactly the hand-written impls")
        return True
    import difflib
    diff = difflib.unified_diff(written, derived, "handwritten", "quillmark", lineterm="", n=1)
    log("quillmark's expansion differs from the hand-written impls:\n"
        + "\n".join(list(diff)[:60]))
    return False


def per_type(cargo, measure, crates, reps):
    samples = {f: [] for f in crates}
    order = list(crates)
    for rep in range(reps + 1):
        # Rotating the order spreads drifts in machine load over all flavours;
        # the first round only warms caches and is not kept.
        shift = rep % len(order)
        for flavour in order[shift:] + order[:shift]:
            path = crates[flavour]
            touch(os.path.join(path, "src", "lib.rs"))
            sample = measure.run(
                cargo.command("check", "--manifest-path", os.path.join(path, "Cargo.toml")),
                cargo.env, path)
            if rep > 0:
                samples[flavour].append(sample)
        log(f"per-type round {rep}/{reps} done")
    return {f: tuple(median([s[k] for s in v]) for k in range(3)) for f, v in samples.items()}


def callgrind_counts(cargo, crates, out_dir):
    counts = {}
    wrapper = os.path.join(HERE, "rustc-callgrind.sh")
    for flavour, path in crates.items():
        out_file = os.path.join(out_dir, f"callgrind.{flavour}.out")
        env = dict(cargo.env, RUSTC_WORKSPACE_WRAPPER=wrapper, QM_BENCH_CALLGRIND_OUT=out_file)
        touch(os.path.join(path, "src", "lib.rs"))
        log(f"callgrind: {flavour}")
        done = subprocess.run(
            cargo.command("check", "--manifest-path", os.path.join(path, "Cargo.toml")),
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            log(f"callgrind run of {flavour} failed:\n{done.stdout[-3000:]}")
            continue
        with open(out_file) as f:
            for line in f:
                m = re.match(r"(?:summary|totals):\s+(\d+)", line)
                if m:
                    counts[flavour] = int(m.group(1))
                    break
    return counts


def clean_builds(cargo, measure, crates, reps):
    samples = {f: [] for f in crates}
    order = list(crates)
    for rep in range(reps):
        shift = rep % len(order)
        for flavour in order[shift:] + order[:shift]:
            path = crates[flavour]
            target = os.path.join(path, "target-clean")
            shutil.rmtree(target, ignore_errors=True)
            env = dict(cargo.env, CARGO_TARGET_DIR=target)
            samples[flavour].append(measure.run(
                cargo.command("build", "--manifest-path", os.path.join(path, "Cargo.toml")),
                env, path))
            shutil.rmtree(target, ignore_errors=True)
        log(f"clean-build round {rep + 1}/{reps} done")
    return {f: tuple(median([s[k] for s in v]) for k in range(3)) for f, v in samples.items()}


def fmt(value, scale=1.0, digits=2, suffix=""):
    if value is None:
        return "–"
    return f"{value / scale:,.{digits}f}{suffix}"


def per_type_table(results, calls, count, reps):
    base = results.get("handwritten")
    base_calls = calls.get("handwritten")
    lines = [
        f"Per-type cost: `cargo check` of {count} types after touching lib.rs, "
        f"median of {reps} runs; overhead per type against `handwritten`.",
        "",
        "| flavour | wall s | CPU s | instr G | wall µs/type | CPU µs/type | instr k/type |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for flavour, (wall, cpu, instr) in results.items():
        instr = instr if instr is not None else calls.get(flavour)
        base_instr = base[2] if base and base[2] is not None else base_calls
        over = [None, None, None]
        if base and flavour != "handwritten":
            over[0] = (wall - base[0]) / count * 1e6
            over[1] = (cpu - base[1]) / count * 1e6
            if instr is not None and base_instr is not None:
                over[2] = (instr - base_instr) / count / 1e3
        lines.append(f"| {flavour} | {fmt(wall, digits=3)} | {fmt(cpu, digits=3)} | "
                     f"{fmt(instr, 1e9, 3)} | {fmt(over[0], digits=0)} | "
                     f"{fmt(over[1], digits=0)} | {fmt(over[2], digits=0)} |")
    return lines


def clean_table(results, reps):
    ref = results.get("thiserror")
    lines = [
        f"Clean build: `cargo build` of one derived type, fresh target directory, "
        f"median of {reps} runs; ratios against `thiserror`.",
        "",
        "| flavour | wall s | CPU s | instr G | wall ratio | CPU ratio | instr ratio |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for flavour, (wall, cpu, instr) in results.items():
        ratios = [None, None, None]
        if ref:
            for k, value in enumerate((wall, cpu, instr)):
                if value is not None and ref[k]:
                    ratios[k] = value / ref[k]
        lines.append(f"| {flavour} | {fmt(wall)} | {fmt(cpu)} | {fmt(instr, 1e9, 2)} | "
                     f"{fmt(ratios[0])} | {fmt(ratios[1])} | {fmt(ratios[2])} |")
    return lines


def describe_machine(use_perf, callgrind):
    rustc = subprocess.run(["rustc", "--version"], capture_output=True, text=True).stdout.strip()
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    if use_perf:
        instr = "instructions: `perf stat -e instructions:u`"
    elif callgrind:
        instr = ("instructions: no hardware counters, per-type figures counted by callgrind "
                 "(the bench crate's rustc only, one run)")
    else:
        instr = "instructions: no hardware counters here, omitted (try `--callgrind`)"
    return [f"{rustc}; {platform.machine()}, {os.cpu_count()} CPUs, load average {load}; {instr}."]


def main(argv):
    parser = argparse.ArgumentParser(description="quillmark compile-time benchmarks")
    parser.add_argument("--types", type=int, default=2000, help="types in the per-type crate")
    parser.add_argument("--reps", type=int, default=5, help="timed runs per flavour")
    parser.add_argument("--clean-reps", type=int, default=3, help="clean builds per flavour")
    parser.add_argument("--flavours", default=",".join(ALL_FLAVOURS))
    parser.add_argument("--skip-check", action="store_true", help="no per-type measurement")
    parser.add_argument("--skip-clean", action="store_true", help="no clean-build measurement")
    parser.add_argument("--callgrind", action="store_true",
                        help="count per-type instructions under callgrind")
    parser.add_argument("--verify-only", action="store_true",
                        help="only compare quillmark's expansion with the hand-written flavour")
    parser.add_argument("--online", action="store_true",
                        help="let cargo use crates.io when it answers")
    parser.add_argument("--out", default=os.path.join(HERE, "out"))
    args = parser.parse_args(argv)

    cargo = Cargo(args.online)
    use_perf = perf_works()
    if not use_perf:
        log("perf cannot count instructions:u here; instructions "
            + ("from callgrind" if args.callgrind else "omitted"))
    measure = Measure(use_perf)
    wanted = [f.strip() for f in args.flavours.split(",") if f.strip()]
    for flavour in wanted:
        if flavour not in ALL_FLAVOURS:
            parser.error(f"unknown flavour {flavour}")
    flavours = available_flavours(wanted, args.online)
    os.makedirs(args.out, exist_ok=True)

    if "quillmark" in flavours and "handwritten" in flavours:
        same = verify_expansion(cargo, os.path.join(args.out, "expansion"))
        if args.verify_only:
            sys.exit(0 if same else 1)

    report = ["# quillmark compile-time benchmarks", ""] + describe_machine(
        use_perf, args.callgrind) + [""]
    if not args.skip_check:
        crates = prepare(cargo, flavours, args.types,
                         os.path.join(args.out, f"check-{args.types}"), "check")
        results = per_type(cargo, measure, crates, args.reps)
        calls = {}
        if args.callgrind and not use_perf:
            calls = callgrind_counts(cargo, crates, args.out)
        report += per_type_table(results, calls, args.types, args.reps) + [""]
    if not args.skip_clean:
        crates = prepare(cargo, [f for f in flavours if f in CLEAN_FLAVOURS], 1,
                         os.path.join(args.out, "clean"), "build")
        report += clean_table(clean_builds(cargo, measure, crates, args.clean_reps),
                              args.clean_reps) + [""]
    text = "\n".join(report)
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main(sys.argv[1:])
