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
3. Serde project (`serde_project.py`): a crate that already derives with
   serde, as it is, with thiserror added and with quillmark added,
   interleaved; built clean at each `-j` confined to as many CPUs and with
   all cores, and rebuilt with a warm `CXX="ccache c++"`; the marginal cost
   of each addition.
4. Previewer (`--previewer BIN`): instructions per byte of `quillmark-expand
   --check` over Debian's packaged crates.

Instructions come from `perf stat -e instructions:u` where the machine has
hardware counters. `--callgrind` counts them under callgrind instead, the
steadier figure: for the per-type crate its rustc alone, for clean builds
every process of the build (one run per crate, since the count barely
varies). The last table compares the figures with the goals.

Usage: python3 bench/run.py [--types N] [--reps R] [--clean-reps R] ...
"""

import argparse
import concurrent.futures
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
import packaged  # noqa: E402
import serde_project  # noqa: E402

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
        # Set by `use_packaged`: where the packaged derives come from.
        self.packaged = None
        self.config = []
        self.env = dict(os.environ)
        if not online:
            # The peers' figures are for the versions Debian packages; a
            # registry that answers would pick newer ones.
            self.env["QUILLMARK_OFFLINE"] = "1"
        self.env.pop("RUSTC_WORKSPACE_WRAPPER", None)
        self.env["CARGO_TERM_COLOR"] = "never"
        # rustup's proxies would stand in front of every cargo and rustc
        # call; they are no part of a build's cost, and under callgrind
        # they would be counted.
        toolchain = toolchain_bin()
        if toolchain:
            self.env["PATH"] = toolchain + os.pathsep + self.env.get("PATH", "")

    def use_packaged(self, out):
        """Builds quillmark and the noop derive from packages of this tree,
        as a user's build gets them, from now on."""
        self.packaged = packaged.package_derives(self, REPO, out)
        self.config = self.packaged.config

    def command(self, *args):
        if os.path.exists(self.wrapper):
            return ["bash", self.wrapper, *self.config, *args]
        return ["cargo", *self.config, *args]


def toolchain_bin():
    if not shutil.which("rustup"):
        return None
    done = subprocess.run(["rustup", "which", "cargo"], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    return os.path.dirname(done.stdout.strip())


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

    def run(self, cmd, env, cwd, prefix=()):
        """(wall s, CPU s, instructions or None) of one command, which must
        succeed; `prefix` (such as taskset) runs it and is not counted."""
        perf_out = None
        if self.use_perf:
            fd, perf_out = tempfile.mkstemp(prefix="qm-perf-")
            os.close(fd)
            cmd = ["perf", "stat", "-x,", "-o", perf_out, "-e", "instructions:u", "--", *cmd]
        cmd = [*prefix, *cmd]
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


def prepare(cargo, flavours, count, root, subcommand, generate=None):
    """Generates one crate per flavour and builds it once, dependencies included.
    A flavour that does not build is dropped with its error shown. `generate`
    (flavour, directory) replaces gen.py's crate of `count` types."""
    crates = {}
    for flavour in flavours:
        path = os.path.join(root, re.sub(r"[^A-Za-z0-9_]+", "-", flavour))
        if generate:
            generate(flavour, path)
        else:
            gen.generate(flavour, count, path, REPO, cargo.packaged)
        manifest = os.path.join(path, "Cargo.toml")
        log(f"building {flavour}" + ("" if generate else f" ({count} types)")
            + " and its dependencies")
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
    gen.generate(flavour, 2 * len(gen.TEMPLATES), path, REPO, cargo.packaged)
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


def in_parallel(function, items, workers):
    """{item: function(item)}, `workers` at a time: instruction counts do not
    depend on the load, so they need not run one by one."""
    items = list(items)
    with concurrent.futures.ThreadPoolExecutor(max(1, workers)) as pool:
        results = dict(zip(items, pool.map(function, items)))
    # A run that failed has said so; the figure falls back to the timed runs'.
    return {item: value for item, value in results.items() if value is not None}


def callgrind_counts(cargo, crates, out_dir, workers):
    wrapper = os.path.join(HERE, "rustc-callgrind.sh")

    def count(flavour):
        path = crates[flavour]
        out_file = os.path.join(out_dir, f"callgrind.{flavour}.out")
        env = dict(cargo.env, RUSTC_WORKSPACE_WRAPPER=wrapper, QM_BENCH_CALLGRIND_OUT=out_file)
        touch(os.path.join(path, "src", "lib.rs"))
        log(f"callgrind: {flavour}")
        done = subprocess.run(
            cargo.command("check", "--manifest-path", os.path.join(path, "Cargo.toml")),
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            log(f"callgrind run of {flavour} failed:\n{done.stdout[-3000:]}")
            return None
        with open(out_file) as f:
            for line in f:
                m = re.match(r"(?:summary|totals):\s+(\d+)", line)
                if m:
                    return int(m.group(1))
        return None

    return in_parallel(count, crates, workers)


def clean_build_command(cargo, path, jobs=None):
    args = ["build", "--manifest-path", os.path.join(path, "Cargo.toml")]
    if jobs:
        args += ["-j", str(jobs)]
    return cargo.command(*args)


def clean_builds(cargo, measure, crates, reps, configs):
    """Medians per (config, crate) of clean builds, interleaved: each round
    builds every crate under every config, in rotating order. A config is
    (name, jobs, prefix)."""
    samples = {(c[0], f): [] for c in configs for f in crates}
    order = list(crates)
    for rep in range(reps):
        shift = rep % len(order)
        for name, jobs, prefix in configs:
            for flavour in order[shift:] + order[:shift]:
                path = crates[flavour]
                target = os.path.join(path, "target-clean")
                shutil.rmtree(target, ignore_errors=True)
                env = dict(cargo.env, CARGO_TARGET_DIR=target)
                samples[(name, flavour)].append(measure.run(
                    clean_build_command(cargo, path, jobs), env, path, prefix))
                shutil.rmtree(target, ignore_errors=True)
        log(f"clean-build round {rep + 1}/{reps} done")
    return {k: tuple(median([s[i] for s in v]) for i in range(3)) for k, v in samples.items()}


def profile_key(argv):
    """Which part of a build a profiled process was: the program, and for
    rustc the crate it compiled."""
    if not argv:
        return "?"
    program = os.path.basename(argv[0])
    if program == "rustc" and "--crate-name" in argv[:-1]:
        return "rustc " + argv[argv.index("--crate-name") + 1]
    if program.startswith("build_script_build") or program.startswith("build-script-build"):
        # target/debug/build/<package>-<hash>/build-script-build
        package = os.path.basename(os.path.dirname(argv[0])).rsplit("-", 1)[0]
        return "build script of " + package
    return program


def read_profiles(directory):
    """{part: instructions} summed over the callgrind files of one run."""
    parts = {}
    for name in os.listdir(directory):
        argv, total = [], None
        with open(os.path.join(directory, name), errors="replace") as f:
            for line in f:
                if line.startswith("cmd:"):
                    argv = line[4:].split()
                m = re.match(r"(?:summary|totals):\s+(\d+)", line)
                if m:
                    total = int(m.group(1))
                    break
        if total is not None:
            key = profile_key(argv)
            parts[key] = parts.get(key, 0) + total
    return parts


def callgrind_build(cargo, path, label, out_dir, jobs=4, env=None, keep_target=False):
    """Instructions of one build at `-j jobs`, every process of it counted
    under callgrind; where they go is written to `callgrind-<label>.txt`.
    Clean, into a target directory of its own, unless `keep_target`: then
    into `env`'s, as it is."""
    if env is None:
        # One per -j: the same crate may be counted at two at once.
        target = os.path.join(path, f"target-callgrind-j{jobs}")
        env = dict(cargo.env, CARGO_TARGET_DIR=target)
    target = env["CARGO_TARGET_DIR"]
    profiles = os.path.join(out_dir, f"callgrind-{label}.d")
    if not keep_target:
        shutil.rmtree(target, ignore_errors=True)
    shutil.rmtree(profiles, ignore_errors=True)
    os.makedirs(profiles)
    # Four jobs bound the memory of the processes under valgrind at once.
    # The count depends on them only through the build script, which cuts
    # the core into as many units as the jobs allow.
    cmd = ["valgrind", "--tool=callgrind", "--trace-children=yes", "--quiet",
           "--dump-instr=no", "--dump-line=no",
           f"--callgrind-out-file={profiles}/%p.out", *clean_build_command(cargo, path, jobs)]
    log(f"callgrind: build of {label}")
    done = subprocess.run(cmd, env=env, cwd=path,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if not keep_target:
        shutil.rmtree(target, ignore_errors=True)
    parts = read_profiles(profiles)
    shutil.rmtree(profiles, ignore_errors=True)
    if done.returncode != 0:
        log(f"callgrind build of {label} failed:\n{done.stdout[-3000:]}")
        return None
    total = sum(parts.values())
    with open(os.path.join(out_dir, f"callgrind-{label}.txt"), "w") as f:
        f.write(f"# instructions of a clean build of {label}, by process\n")
        for key, count in sorted(parts.items(), key=lambda kv: -kv[1]):
            f.write(f"{count / 1e9:10.3f} G  {key}\n")
        f.write(f"{total / 1e9:10.3f} G  total\n")
    return total


def with_callgrind(results, counts, config):
    """The results of `config` with callgrind's counts as instructions."""
    out = {}
    for (name, flavour), (wall, cpu, instr) in results.items():
        if name == config:
            out[flavour] = (wall, cpu, counts.get(flavour, instr))
    return out


def fmt(value, scale=1.0, digits=2, suffix=""):
    if value is None:
        return "–"
    return f"{value / scale:,.{digits}f}{suffix}"


def per_type_instr(results, calls, count, flavour):
    """Instructions per type of `flavour` over the hand-written impls."""
    def instr(name):
        return calls.get(name, results.get(name, (None, None, None))[2])
    ours, base = instr(flavour), instr("handwritten")
    return (ours - base) / count if ours is not None and base is not None else None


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
        # Callgrind's count, where taken, is the steadier one.
        instr = calls.get(flavour, instr)
        base_instr = base_calls if base_calls is not None else (base[2] if base else None)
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


def difference(a, b):
    return a - b if a is not None and b is not None else None


def callgrind_total(cmd):
    """Instructions of one command under callgrind, children included."""
    with tempfile.TemporaryDirectory(prefix="qm-callgrind-") as directory:
        subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes", "--quiet",
                        "--dump-instr=no", f"--callgrind-out-file={directory}/%p.out", *cmd],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return sum(read_profiles(directory).values()) or None


def previewer(binary, registry):
    """{mode: (bytes, instructions)} of `binary --check` over the packaged
    crates in `registry`: as a user runs it, and deriving on every item.
    Its exit status says whether any item failed, which real crates' items
    do, so it is not asked to be 0."""
    found = {}
    for mode, extra in (("--check", []), ("--check --all-items", ["--all-items"])):
        cmd = [binary, "--check", *extra, "--quiet", "--summary", registry]
        done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        m = re.search(r"bytes (\d+)", done.stderr)
        if not m:
            log(f"{' '.join(cmd)} printed no summary:\n{done.stderr[-2000:]}")
            continue
        log(f"callgrind: {' '.join(cmd)}")
        found[mode] = (int(m.group(1)), callgrind_total(cmd))
    return found


def previewer_table(found, binary):
    lines = [f"Previewer: `{binary}` over Debian's packaged crates, instructions under "
             "callgrind.", "", "| command | MB | instr G | instr per byte |",
             "|---|---:|---:|---:|"]
    for mode, (size, instr) in found.items():
        per_byte = instr / size if instr else None
        lines.append(f"| `{mode}` | {fmt(size, 1e6, 1)} | {fmt(instr, 1e9, 3)} | "
                     f"{fmt(per_byte, digits=1)} |")
    return lines


def goals_table(per_type_instr, clean, serde, preview):
    """The figures against the goals that they are set in."""
    def ratio(a, b):
        return a / b if a is not None and b else None

    rows = []
    ours, peer = clean.get("quillmark"), clean.get("thiserror")
    if ours and peer:
        rows.append(("clean one-type build, instructions quillmark / thiserror",
                     ratio(ours[2], peer[2]), 0.35, ""))
    for scenario, limit in (("clean", 1.0), ("warm", 0.5)):
        margins = serde.get(scenario, {})
        for name, crate in sorted(margins):
            # The goals are set at the -j values on as many CPUs.
            if name == "all" or crate != "serde + quillmark" or \
                    (name, "serde + thiserror") not in margins:
                continue
            ours, peer = margins[(name, crate)], margins[(name, "serde + thiserror")]
            what = ("serde project, marginal" if scenario == "clean"
                    else "serde project, warm-cache marginal")
            rows.append((f"{what} at `{name}`, instructions quillmark / thiserror",
                         ratio(ours[0], peer[0]), limit, ""))
            rows.append((f"{what} at `{name}`, CPU quillmark / thiserror",
                         ratio(ours[2], peer[2]), limit, ""))
    if per_type_instr is not None:
        rows.append(("per type, quillmark instructions", per_type_instr / 1e3, 290, " k"))
    if "--check" in preview:
        size, instr = preview["--check"]
        rows.append(("previewer `--check`, instructions per byte",
                     instr / size if instr else None, 85, ""))
    if not rows:
        return []
    lines = ["Goals:", "", "| figure | value | target | met |", "|---|---:|---:|---|"]
    for name, value, limit, unit in rows:
        met = "–" if value is None else ("yes" if value <= limit else "no")
        digits = 0 if unit == " k" else 2
        lines.append(f"| {name} | {fmt(value, digits=digits, suffix=unit)} | "
                     f"≤ {limit}{unit} | {met} |")
    return lines


def describe_machine(use_perf, callgrind):
    rustc = subprocess.run(["rustc", "--version"], capture_output=True, text=True).stdout.strip()
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    if callgrind:
        instr = ("instructions: callgrind, one run per crate (per type: the bench crate's "
                 "rustc; clean builds: every process of the build)")
    elif use_perf:
        instr = "instructions: `perf stat -e instructions:u`"
    else:
        instr = "instructions: no hardware counters here, omitted (try `--callgrind`)"
    return [f"{rustc}; {platform.machine()}, {os.cpu_count()} CPUs, load average {load}; {instr}."]


def main(argv):
    parser = argparse.ArgumentParser(description="quillmark compile-time benchmarks")
    parser.add_argument("--types", type=int, default=2000, help="types in the per-type crate")
    parser.add_argument("--reps", type=int, default=5, help="timed runs per flavour")
    parser.add_argument("--clean-reps", type=int, default=5, help="clean builds per flavour")
    parser.add_argument("--serde-reps", type=int, default=5,
                        help="clean builds per crate and config in the serde project")
    parser.add_argument("--pin-cpus", default="0,1,2",
                        help="the CPUs (taskset list) of the serde project's -j N builds, "
                             "which take the first N")
    parser.add_argument("--flavours", default=",".join(ALL_FLAVOURS))
    parser.add_argument("--skip-check", action="store_true", help="no per-type measurement")
    parser.add_argument("--skip-clean", action="store_true", help="no clean-build measurement")
    parser.add_argument("--skip-serde", action="store_true", help="no serde-project measurement")
    parser.add_argument("--callgrind", action="store_true",
                        help="count instructions under callgrind (slow)")
    parser.add_argument("--serde-jobs", default="2,3",
                        help="cargo's -j values of the serde project's builds, timed and "
                             "under callgrind")
    parser.add_argument("--skip-warm", action="store_true",
                        help="no warm-cache rebuilds in the serde project")
    parser.add_argument("--previewer", metavar="BIN",
                        help="count quillmark-expand BIN over Debian's packaged crates")
    parser.add_argument("--callgrind-jobs", type=int, default=3,
                        help="callgrind runs at once (each builds with -j 4)")
    parser.add_argument("--verify-only", action="store_true",
                        help="only compare quillmark's expansion with the hand-written flavour")
    parser.add_argument("--online", action="store_true",
                        help="let cargo use crates.io when it answers")
    parser.add_argument("--path-deps", action="store_true",
                        help="depend on quillmark and the noop derive by path, as this "
                             "repository's own crates do, instead of packaged")
    parser.add_argument("--out", default=os.path.join(HERE, "out"))
    args = parser.parse_args(argv)
    args.out = os.path.abspath(args.out)
    args.serde_jobs = [int(j) for j in args.serde_jobs.split(",") if j.strip()]
    if len(args.pin_cpus.split(",")) < max(args.serde_jobs, default=0):
        parser.error("--pin-cpus lists fewer CPUs than the largest of --serde-jobs")

    cargo = Cargo(args.online)
    if not args.path_deps:
        cargo.use_packaged(args.out)
    use_perf = perf_works()
    if not use_perf:
        log("perf cannot count instructions:u here; instructions "
            + ("from callgrind" if args.callgrind else "omitted"))
    if args.callgrind and not shutil.which("valgrind"):
        parser.error("--callgrind needs valgrind")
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
    per_type_figure, clean, serde = None, {}, {}
    if not args.skip_check:
        crates = prepare(cargo, flavours, args.types,
                         os.path.join(args.out, f"check-{args.types}"), "check")
        results = per_type(cargo, measure, crates, args.reps)
        calls = {}
        if args.callgrind:
            calls = callgrind_counts(cargo, crates, args.out, args.callgrind_jobs)
        per_type_figure = per_type_instr(results, calls, args.types, "quillmark")
        report += per_type_table(results, calls, args.types, args.reps) + [""]
    if not args.skip_clean:
        crates = prepare(cargo, [f for f in flavours if f in CLEAN_FLAVOURS], 1,
                         os.path.join(args.out, "clean"), "build")
        results = clean_builds(cargo, measure, crates, args.clean_reps, [("all", None, ())])
        counts = {}
        if args.callgrind:
            counts = in_parallel(lambda f: callgrind_build(cargo, crates[f], f, args.out),
                                 crates, args.callgrind_jobs)
        clean = with_callgrind(results, counts, "all")
        report += clean_table(clean, args.clean_reps) + [""]
    if not args.skip_serde:
        found = serde_project.measure_all(cargo, measure, args, available_flavours)
        if found:
            lines, serde = found
            report += lines + [""]
    preview = {}
    if args.previewer:
        registry = os.environ.get("QUILLMARK_DEBIAN_REGISTRY", "/usr/share/cargo/registry")
        preview = previewer(os.path.abspath(args.previewer), registry)
        report += previewer_table(preview, args.previewer) + [""]
    report += goals_table(per_type_figure, clean, serde, preview) + [""]
    text = "\n".join(report)
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main(sys.argv[1:])
