"""The derives as a user's build gets them: packaged, from a registry.

Cargo builds a path dependency as part of the user's own work: incrementally,
which makes rustc save its query graph, and with the crate's lints on. A
crate from a registry is built without either, and that is how users meet
quillmark, as they meet the peers the benchmark compares it with. So the
benchmark packages the project's core and derive and the noop derive
(`cargo package`) into a directory source and depends on them through a
registry of its own, which that source replaces. The derive depends on the
core as on a crate of crates.io, so the core is also served from a second
directory source beside Debian's crates, which replaces crates.io (the
offline route of scripts/cargo.sh). Crates of crates.io are told apart by
version alone, so a changed tree's core would be taken for the old one in
an old target directory: the target directories under the output
directory go when the packaged crates change.
"""

import hashlib
import os
import shutil
import subprocess
import tarfile

REGISTRY = "quillmark-bench"


class Packaged:
    """A directory source holding the packaged crates, and the cargo
    `--config` arguments that reach it through the registry `REGISTRY`."""

    def __init__(self, directory, versions, digest):
        self.directory = directory
        self.versions = versions
        self.config = registry_config(directory, digest)

    def dependency(self, crate):
        return f'{crate} = {{ version = "={self.versions[crate]}", registry = "{REGISTRY}" }}'


def registry_config(directory, digest):
    """The `--config` arguments of the registry whose crates `directory`
    holds, and of crates.io's replacement, `directory`'s sibling
    `crates-io`. Cargo tells a registry's crates apart by the registry's index
    URL, not by their contents: a URL that changes with the contents
    (`digest`) makes a changed tree build again in a target directory of an
    older one."""
    index = "file://" + os.path.join(os.path.dirname(directory), "index-" + digest)
    return [
        "--config", f'registries.{REGISTRY}.index="{index}"',
        "--config", f'source.{REGISTRY}.registry="{index}"',
        "--config", f'source.{REGISTRY}.replace-with="{REGISTRY}-directory"',
        "--config", f'source.{REGISTRY}-directory.directory="{directory}"',
        "--config", f'source.crates-io.replace-with="{REGISTRY}-crates-io"',
        "--config", f'source.{REGISTRY}-crates-io.directory="{crates_io(directory)}"',
    ]


def crates_io(directory):
    return os.path.join(os.path.dirname(directory), "crates-io")


def drop_targets(out):
    """Removes every target directory of the crates under `out`."""
    for path, dirs, _ in os.walk(out):
        for name in list(dirs):
            if name == "target" or name.startswith("target-"):
                shutil.rmtree(os.path.join(path, name), ignore_errors=True)
                dirs.remove(name)


def package(cargo, manifest_dir, scratch, config):
    """Path of the `.crate` that `cargo package` makes of `manifest_dir`,
    resolving its dependencies through `config`."""
    done = subprocess.run(
        cargo.command("package", "--no-verify", "--allow-dirty", "--quiet",
                      "--manifest-path", os.path.join(manifest_dir, "Cargo.toml"),
                      "--target-dir", scratch, "--registry", "crates-io", *config),
        env=cargo.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit(f"cargo package of {manifest_dir} failed:\n{done.stdout[-3000:]}")
    found = [f for f in os.listdir(os.path.join(scratch, "package")) if f.endswith(".crate")]
    if len(found) != 1:
        raise SystemExit(f"cargo package of {manifest_dir} made {found}")
    return os.path.join(scratch, "package", found[0])


def extract(tar, directory):
    try:
        tar.extractall(directory, filter="data")
    except TypeError:  # a Python without extraction filters
        tar.extractall(directory)


def package_derives(cargo, repo, out):
    """Packages the project's core and derive and bench/noop-derive into
    `out/registry`, each after those it depends on."""
    root = os.path.join(out, "registry")
    shutil.rmtree(root, ignore_errors=True)
    directory = os.path.join(root, "crates")
    os.makedirs(directory)
    os.makedirs(crates_io(directory))
    debian = os.environ.get("QUILLMARK_DEBIAN_REGISTRY", "/usr/share/cargo/registry")
    if os.path.isdir(debian):
        for name in os.listdir(debian):
            os.symlink(os.path.join(debian, name), os.path.join(crates_io(directory), name))
    versions, digest = {}, hashlib.sha256()
    # While packaging: the index URL only has to reach the crates so far.
    config = registry_config(directory, "packaging")
    for crate, manifest_dir in (("quillmark-core", os.path.join(repo, "core")),
                                ("quillmark", repo),
                                ("noop-derive", os.path.join(repo, "bench", "noop-derive"))):
        scratch = os.path.join(root, "scratch-" + crate)
        archive = package(cargo, manifest_dir, scratch, config)
        with open(archive, "rb") as f:
            digest.update(f.read())
        with tarfile.open(archive) as tar:
            extract(tar, directory)
        name = os.path.basename(archive)[: -len(".crate")]
        versions[crate] = name[len(crate) + 1:]
        # No package checksum: the lock files of the benchmark's crates then
        # hold none that a repackaged tree would contradict.
        with open(os.path.join(directory, name, ".cargo-checksum.json"), "w") as f:
            f.write('{"files":{}}\n')
        if crate == "quillmark-core":
            os.symlink(os.path.join(directory, name), os.path.join(crates_io(directory), name))
        shutil.rmtree(scratch, ignore_errors=True)
    digest = digest.hexdigest()[:16]
    marker = os.path.join(out, "packaged-digest")
    if not os.path.exists(marker) or open(marker).read() != digest:
        drop_targets(out)
        with open(marker, "w") as f:
            f.write(digest)
    return Packaged(directory, versions, digest)
