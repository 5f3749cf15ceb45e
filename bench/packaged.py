"""The derives as a user's build gets them: packaged, from a registry.

Cargo builds a path dependency as part of the user's own work: incrementally,
which makes rustc save its query graph, and with the crate's lints on. A
crate from a registry is built without either, and that is how users meet
quillmark, as they meet the peers the benchmark compares it with. So the
benchmark packages the project and the noop derive (`cargo package`) into a
directory source and depends on them through a registry of its own, which
that source replaces.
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
        # Cargo tells a registry's crates apart by the registry's index URL,
        # not by their contents: a URL that changes with the contents makes
        # a changed tree build again in a target directory of an older one.
        index = "file://" + os.path.join(os.path.dirname(directory), "index-" + digest)
        self.config = [
            "--config", f'registries.{REGISTRY}.index="{index}"',
            "--config", f'source.{REGISTRY}.registry="{index}"',
            "--config", f'source.{REGISTRY}.replace-with="{REGISTRY}-directory"',
            "--config", f'source.{REGISTRY}-directory.directory="{directory}"',
        ]

    def dependency(self, crate):
        return f'{crate} = {{ version = "={self.versions[crate]}", registry = "{REGISTRY}" }}'


def package(cargo, manifest_dir, scratch):
    """Path of the `.crate` that `cargo package` makes of `manifest_dir`."""
    done = subprocess.run(
        cargo.command("package", "--no-verify", "--allow-dirty", "--quiet",
                      "--manifest-path", os.path.join(manifest_dir, "Cargo.toml"),
                      "--target-dir", scratch),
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
    """Packages the project and bench/noop-derive into `out/registry`."""
    root = os.path.join(out, "registry")
    shutil.rmtree(root, ignore_errors=True)
    directory = os.path.join(root, "crates")
    os.makedirs(directory)
    versions, digest = {}, hashlib.sha256()
    for crate, manifest_dir in (("quillmark", repo),
                                ("noop-derive", os.path.join(repo, "bench", "noop-derive"))):
        scratch = os.path.join(root, "scratch-" + crate)
        archive = package(cargo, manifest_dir, scratch)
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
        shutil.rmtree(scratch, ignore_errors=True)
    return Packaged(directory, versions, digest.hexdigest()[:16])
