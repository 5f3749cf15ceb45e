#!/usr/bin/env bash
# Packages the workspace's three packages, offline, as `cargo package
# --workspace` does where crates.io answers: the core, then the derive and
# the tools, each checked by a build from its packaged form against the
# packaged forms of those it depends on. Offline, crates.io is replaced by
# Debian's directory of crates, where no unpublished member of the
# workspace is found; so each package, once packaged, joins a directory
# source of its own beside Debian's crates, which the next ones resolve
# against. A user's build and `cargo install` can then take the crates
# from there, as from a registry.
#
# Usage: scripts/package.sh [output directory, default target/packaged]
# Prints, last, the cargo `--config` arguments that reach the source.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
jobs="${QUILLMARK_JOBS:-2}"
out="$(mkdir -p "${1:-$repo/target/packaged}" && cd "${1:-$repo/target/packaged}" && pwd)"
debian="${QUILLMARK_DEBIAN_REGISTRY:-/usr/share/cargo/registry}"
source="$out/registry"

rm -rf "$source" "$out/target/package"
mkdir -p "$source"
if [ -d "$debian" ]; then
  for entry in "$debian"/*; do
    ln -s "$entry" "$source/"
  done
fi
config=(--config "source.crates-io.replace-with=\"quillmark-packaged\""
  --config "source.quillmark-packaged.directory=\"$source\"")

for manifest in core/Cargo.toml Cargo.toml tools/cargo-quillmark/Cargo.toml; do
  name="$(sed -n 's/^name = "\(.*\)"$/\1/p' "$manifest" | head -n 1)"
  version="$(sed -n 's/^version = "\(.*\)"$/\1/p' "$manifest" | head -n 1)"
  QUILLMARK_OFFLINE=1 scripts/cargo.sh package -p "$name" --registry crates-io --allow-dirty \
    -j "$jobs" --target-dir "$out/target" "${config[@]}" >&2
  tar -xzf "$out/target/package/$name-$version.crate" -C "$source"
  # No package checksum: lock files then hold none that a repackaged tree
  # would contradict.
  printf '{"files":{}}\n' >"$source/$name-$version/.cargo-checksum.json"
done
printf '%q ' "${config[@]}"
echo
