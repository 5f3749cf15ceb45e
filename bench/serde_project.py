"""The serde project of `run.py`: what a user who already derives with serde
pays for adding an error derive, where syn and its kin are built anyway.

Two scenarios, each at every `-j` asked for, confined by taskset to as many
CPUs, and the clean one with all cores too:

- clean: the crate built into a fresh target directory;
- warm cache: the C++ compiler is `ccache c++` with a cache that has seen
  the build, and each rebuild follows `cargo clean -p` of the user's crate
  and of the packages of the derive it adds (the peer's the same way), so
  that what is rebuilt is what a rebuild with a compiler cache pays.

The marginal of an addition is its crate's median minus the serde-only
crate's. Instructions come from callgrind, every process of the build.
"""

import os
import shutil
import subprocess

import gen
import run

CRATES = {"serde": None, "serde + thiserror": "thiserror", "serde + quillmark": "quillmark"}
# The packages of each addition, which a warm rebuild cleans.
PACKAGES = {None: [], "thiserror": ["thiserror", "thiserror-impl"],
            "quillmark": ["quillmark", "quillmark-core"]}
COMPILER = "ccache c++"


def package_name(added):
    return f"bench-serde-{added or 'base'}".replace("_", "-")


def configs(jobs, cpus):
    """(name, jobs, prefix) of the builds: each -j on as many CPUs, then all
    cores. The build script compiles its units in threads of its own, beyond
    cargo's -j; taskset confines the whole build."""
    have_taskset = shutil.which("taskset") is not None
    if not have_taskset:
        run.log("taskset missing: the -j N builds are not confined to N CPUs")
    found = []
    for j in jobs:
        prefix = ("taskset", "-c", ",".join(cpus[:j])) if have_taskset else ()
        found.append((f"-j {j}", j, prefix))
    return found


def warm_env(cargo, out, target):
    return dict(cargo.env, CXX=COMPILER, CCACHE_DIR=os.path.join(out, "ccache"),
                CARGO_TARGET_DIR=target)


def warm_target(path, j):
    return os.path.join(path, f"target-warm-{j}")


def clean_packages(cargo, path, added, env):
    packages = [package_name(added)] + PACKAGES[added]
    args = ["clean", "--manifest-path", os.path.join(path, "Cargo.toml")]
    for package in packages:
        args += ["-p", package]
    done = subprocess.run(cargo.command(*args), env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"cargo clean failed:\n{done.stdout[-3000:]}")


def warm_rebuilds(cargo, measure, crates, added, reps, build_configs, out):
    """Medians per (config, crate) of rebuilds with a warm compiler cache,
    interleaved as the clean builds are. Each config's target directory is
    built once first, which fills the cache with its units."""
    for name, jobs, prefix in build_configs:
        for crate, path in crates.items():
            env = warm_env(cargo, out, warm_target(path, jobs))
            measure.run(run.clean_build_command(cargo, path, jobs), env, path, prefix)
    samples = {(c[0], crate): [] for c in build_configs for crate in crates}
    order = list(crates)
    for rep in range(reps):
        shift = rep % len(order)
        for name, jobs, prefix in build_configs:
            for crate in order[shift:] + order[:shift]:
                path = crates[crate]
                env = warm_env(cargo, out, warm_target(path, jobs))
                clean_packages(cargo, path, added[crate], env)
                samples[(name, crate)].append(measure.run(
                    run.clean_build_command(cargo, path, jobs), env, path, prefix))
        run.log(f"warm-cache round {rep + 1}/{reps} done")
    stats = subprocess.run(["ccache", "-s"], env=warm_env(cargo, out, ""),
                           capture_output=True, text=True).stdout
    run.log("ccache after the warm rebuilds:\n" + stats)
    return {k: tuple(run.median([s[i] for s in v]) for i in range(3))
            for k, v in samples.items()}


def callgrind_warm(cargo, path, added, label, out, jobs):
    """Instructions of one warm rebuild at `-j jobs`, every process counted."""
    env = warm_env(cargo, out, warm_target(path, jobs))
    # Built first as it is, so that only what the cleaning removes is rebuilt.
    subprocess.run(run.clean_build_command(cargo, path, jobs), env=env, cwd=path,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    clean_packages(cargo, path, added, env)
    return run.callgrind_build(cargo, path, label, out, jobs, env=env, keep_target=True)


def counted_jobs(crate, jobs):
    """The -j values at which a crate's builds are counted: only the
    quillmark crate's build depends on cargo's jobs (its build script cuts
    the core into units by them); rustc's work in the others does not."""
    return jobs if CRATES[crate] == "quillmark" else jobs[:1]


def counts(cargo, crates, added, out, jobs, workers, warm):
    """{(config name, crate): instructions} under callgrind."""
    work = [(crate, j) for crate in crates for j in counted_jobs(crate, jobs)]

    def count(item):
        crate, j = item
        label = "serde-" + ("warm-" if warm else "") + (added[crate] or "base") + f"-j{j}"
        if warm:
            return callgrind_warm(cargo, crates[crate], added[crate], label, out, j)
        return run.callgrind_build(cargo, crates[crate], label, out, j)

    found = run.in_parallel(count, work, workers)
    result = {}
    for crate in crates:
        for j in jobs:
            done = [found.get((crate, k)) for k in counted_jobs(crate, jobs) if k == j]
            value = done[0] if done else found.get((crate, jobs[0]))
            if value is not None:
                result[(f"-j {j}", crate)] = value
    return result


def marginals(results, instr, names):
    """{(config, added crate): (instr, wall, CPU)} over the serde-only crate."""
    found = {}
    for name in names:
        base = results.get((name, "serde"))
        if base is None:
            continue
        for crate in CRATES:
            ours = results.get((name, crate))
            if crate == "serde" or ours is None:
                continue
            found[(name, crate)] = (
                run.difference(instr.get((name, crate)), instr.get((name, "serde"))),
                run.difference(ours[0], base[0]), run.difference(ours[1], base[1]))
    return found


def table(title, results, instr, names, reps):
    lines = [f"{title}; median of {reps} interleaved runs; `-j N` under taskset on N CPUs, "
             "instructions under callgrind at the same -j.", "",
             "| config | crate | instr G | wall s | CPU s |", "|---|---|---:|---:|---:|"]
    for name in names:
        for crate in CRATES:
            if (name, crate) not in results:
                continue
            wall, cpu, _ = results[(name, crate)]
            lines.append(f"| {name} | {crate} | {run.fmt(instr.get((name, crate)), 1e9, 3)} | "
                         f"{run.fmt(wall)} | {run.fmt(cpu)} |")
    margins = marginals(results, instr, names)
    for name in names:
        for crate in CRATES:
            if (name, crate) in margins:
                i, w, c = margins[(name, crate)]
                label = "marginal: +" + crate.split("+")[1]
                lines.append(f"| {name} | {label} | {run.fmt(i, 1e9, 3)} | {run.fmt(w)} | "
                             f"{run.fmt(c)} |")
        ours = margins.get((name, "serde + quillmark"))
        peer = margins.get((name, "serde + thiserror"))
        if ours and peer:
            ratios = [x / y if x is not None and y else None for x, y in zip(ours, peer)]
            lines.append(f"| {name} | ratio quillmark / thiserror | "
                         + " | ".join(run.fmt(r) for r in ratios) + " |")
    return lines, margins


def measure_all(cargo, measure, args, flavours_available):
    """The serde project's tables and {scenario: marginals}, or None when the
    serde-only crate does not build."""
    added = {crate: flavour for crate, flavour in CRATES.items()
             if flavour is None or flavour in flavours_available([flavour], args.online)}
    crates = run.prepare(cargo, list(added), 1, os.path.join(args.out, "serde"), "build",
                         lambda crate, path: gen.generate_serde(added[crate], path, run.REPO,
                                                                cargo.packaged))
    if "serde" not in crates:
        run.log("skipping the serde project: the serde-only crate does not build "
                "(apt-get install librust-serde-dev librust-serde-derive-dev)")
        return None
    jobs = args.serde_jobs
    cpus = args.pin_cpus.split(",")
    pinned = configs(jobs, cpus)
    clean = run.clean_builds(cargo, measure, crates, args.serde_reps,
                             pinned + [("all", None, ())])
    instr = {}
    if args.callgrind:
        instr = counts(cargo, crates, added, args.out, jobs, args.callgrind_jobs, warm=False)
    names = [c[0] for c in pinned] + ["all"]
    report, clean_margins = table(
        "Serde project, clean `cargo build` of a crate deriving with serde, as it is and with "
        "one type deriving `Display` added", clean, instr, names, args.serde_reps)
    scenarios = {"clean": clean_margins}
    if args.skip_warm:
        return report, scenarios
    if not shutil.which("ccache"):
        run.log("skipping the warm-cache rebuilds: no ccache (apt-get install ccache)")
        return report, scenarios
    warm = warm_rebuilds(cargo, measure, crates, added, args.serde_reps, pinned, args.out)
    warm_instr = {}
    if args.callgrind:
        warm_instr = counts(cargo, crates, added, args.out, jobs, args.callgrind_jobs,
                            warm=True)
    lines, scenarios["warm"] = table(
        f"Serde project, rebuilt with a warm `CXX=\"{COMPILER}\"` after `cargo clean -p` of the "
        "user's crate and of the derive's packages", warm, warm_instr,
        [c[0] for c in pinned], args.serde_reps)
    return report + [""] + lines, scenarios
