#!/usr/bin/env bash
# Runs cargo against crates.io when it answers, and otherwise against the
# crates that Debian packages, so that the project's commands work on a
# machine without access to crates.io.
#
# Usage: scripts/cargo.sh <cargo arguments...>
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
registry="${QUILLMARK_DEBIAN_REGISTRY:-/usr/share/cargo/registry}"

# A private CARGO_HOME hides the toolchain proxies of rustup's own home, so
# resolve cargo before anything changes and keep that directory on PATH for
# the rustc that cargo starts.
cargo_bin="$(command -v cargo || true)"
if [ -z "$cargo_bin" ] && [ -x "${CARGO_HOME:-$HOME/.cargo}/bin/cargo" ]; then
  cargo_bin="${CARGO_HOME:-$HOME/.cargo}/bin/cargo"
fi
if [ -z "$cargo_bin" ]; then
  echo "cargo.sh: cargo not found; install a Rust toolchain (rustup or the distribution's cargo)" >&2
  exit 127
fi
caller_path="$PATH"
export PATH="$(dirname "$cargo_bin"):$PATH"
export RUSTUP_HOME="${RUSTUP_HOME:-$HOME/.rustup}"

crates_io_answers() {
  [ "${QUILLMARK_OFFLINE:-0}" != 1 ] || return 1
  command -v curl >/dev/null 2>&1 || return 1
  curl -sf -m 5 -o /dev/null https://index.crates.io/config.json
}

# The crates this package builds with, as Debian names them.
# (cargo_metadata and regex read the output of `cargo quillmark` in a test.)
debian_packages=(librust-cc-dev librust-trybuild-dev librust-cargo-metadata-dev librust-regex-dev)

ensure_debian_crates() {
  if compgen -G "$registry/cc-*" >/dev/null && compgen -G "$registry/trybuild-*" >/dev/null &&
    compgen -G "$registry/cargo_metadata-*" >/dev/null && compgen -G "$registry/regex-1.*" >/dev/null; then
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    else
      echo "cargo.sh: crates.io is unreachable and Debian's crates are missing." >&2
      echo "cargo.sh: install them with: sudo apt-get install -y ${debian_packages[*]}" >&2
      exit 1
    fi
  fi
  echo "cargo.sh: crates.io is unreachable; installing ${debian_packages[*]}" >&2
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${debian_packages[@]}" >&2; then
    "${sudo[@]}" apt-get update -q >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${debian_packages[@]}" >&2
  fi
}

write_offline_home() {
  local home="$repo/.cargo-home"
  mkdir -p "$home"
  local config="$home/config.toml"
  local wanted
  wanted="$(cat <<TOML
# Written by scripts/cargo.sh: build against Debian's packaged crates.
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"

[net]
offline = true
retry = 0
TOML
)"
  if [ ! -f "$config" ] || [ "$(cat "$config")" != "$wanted" ]; then
    printf '%s\n' "$wanted" >"$config"
    # A lock file resolved against crates.io names versions that the
    # directory may not hold.
    rm -f "$repo/Cargo.lock"
  fi
  echo "$home"
}

# `install` puts the binaries where cargo usually does, not in the private
# home below, and says where that is: cargo's `--root`, else
# CARGO_INSTALL_ROOT, else the CARGO_HOME (or ~/.cargo) of the caller.
install_root=""
if [ "${1:-}" = install ]; then
  given="" previous=""
  for arg in "$@"; do
    case "$arg" in --root=*) given="${arg#--root=}" ;; esac
    [ "$previous" != --root ] || given="$arg"
    previous="$arg"
  done
  if [ -n "$given" ]; then
    install_root="$given"
  else
    install_root="${CARGO_INSTALL_ROOT:-${CARGO_HOME:-$HOME/.cargo}}"
    set -- "$@" --root "$install_root"
  fi
fi

# Tells where `install` put the binaries, and how to reach them.
report_install() {
  local bin
  bin="$(cd "$install_root" && pwd)/bin"
  echo "cargo.sh: the binaries are in $bin" >&2
  case ":$caller_path:" in
    *":$bin:"*) ;;
    *)
      echo "cargo.sh: $bin is not on the PATH; add it with:" >&2
      echo "  export PATH=\"$bin:\$PATH\"" >&2
      ;;
  esac
}

run_cargo() {
  if [ -z "$install_root" ]; then
    exec "$cargo_bin" "$@"
  fi
  "$cargo_bin" "$@"
  report_install
}

if crates_io_answers; then
  # A lock file resolved against the directory source may pin versions
  # older than crates.io would pick, which is still valid; keep it.
  run_cargo "$@"
  exit 0
fi

ensure_debian_crates
CARGO_HOME="$(write_offline_home)"
export CARGO_HOME CARGO_NET_RETRY=0 CARGO_NET_OFFLINE=true
run_cargo "$@"
