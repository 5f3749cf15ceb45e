#!/usr/bin/env bash
# The lint gates: rustfmt and clippy over the Rust code, clang-format over
# every C++ file, and clang-tidy with the committed .clang-tidy over the core
# and the previewer. Each gate fails on the first finding.
#
# Usage: scripts/lint.sh
#
# clang-tidy reads the compile database of the CMake build in build/ (or in
# $QUILLMARK_LINT_BUILD); when there is none, the build is configured, which
# compiles nothing. QUILLMARK_JOBS (default 2) caps the parallel clang-tidy
# runs.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
jobs="${QUILLMARK_JOBS:-2}"
build="${QUILLMARK_LINT_BUILD:-$repo/build}"

section() { printf '\n== %s ==\n' "$*"; }
seconds_since() { echo $(($(date +%s) - $1)); }

# The C++ linters come from Debian's clang-format and clang-tidy packages;
# install them when they are missing and apt can run.
ensure_clang_tools() {
  command -v clang-format >/dev/null && command -v clang-tidy >/dev/null &&
    command -v run-clang-tidy >/dev/null && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    else
      echo "lint.sh: clang-format and clang-tidy are missing;" \
        "install them with: sudo apt-get install -y clang-format clang-tidy" >&2
      exit 1
    fi
  fi
  echo "lint.sh: installing clang-format and clang-tidy" >&2
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    clang-format clang-tidy >&2; then
    "${sudo[@]}" apt-get update -q >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      clang-format clang-tidy >&2
  fi
}

# Tracked and new (not ignored) files, so that build output and scratch
# copies of the sources are never linted.
cxx_files() {
  git ls-files --cached --others --exclude-standard -- \
    ':(glob)core/**/*.cpp' ':(glob)core/**/*.hpp' ':(glob)core/**/*.h' \
    ':(glob)tools/**/*.cpp' ':(glob)tools/**/*.hpp' ':(glob)tools/**/*.h' \
    ':(glob)tests/core/*.cpp' ':(glob)tests/core/*.hpp' ':(glob)tests/core/*.h' \
    ':(glob)fuzz/*.cpp' ':(glob)fuzz/*.hpp' ':(glob)fuzz/*.h' \
    ':(glob)bench/*.cpp' ':(glob)bench/*.hpp' ':(glob)bench/*.h' | sort -u
}

start=$(date +%s)

section "rustfmt"
scripts/cargo.sh fmt --check

section "clippy"
scripts/cargo.sh clippy -j "$jobs" --workspace --all-targets -- -D warnings

# The core's build.rs takes another path on MSVC hosts, which no build here runs:
# clippy checks it against the `cc` sources that Debian packages, with
# `target_env = "msvc"` set by hand.
section "clippy (core/build.rs as on an MSVC host)"
cc_src="$(ls -d /usr/share/cargo/registry/cc-1.* 2>/dev/null | sort -V | tail -n 1 || true)"
if [ -n "$cc_src" ] && command -v clippy-driver >/dev/null; then
  msvc_check="$(mktemp -d)"
  cc_edition="$(sed -n 's/^edition *= *"\([0-9]*\)".*/\1/p' "$cc_src/Cargo.toml" | head -n 1)"
  rustc --edition "${cc_edition:-2018}" --crate-type lib --crate-name cc --cap-lints allow \
    --emit=metadata -o "$msvc_check/libcc.rmeta" "$cc_src/src/lib.rs"
  CARGO_PKG_RUST_VERSION="$(sed -n 's/^rust-version *= *"\(.*\)"/\1/p' core/Cargo.toml)" \
    clippy-driver --edition 2021 --crate-type bin --crate-name build_script_build \
    --cfg 'target_env="msvc"' -A explicit_builtin_cfgs_in_flags -D warnings \
    --extern cc="$msvc_check/libcc.rmeta" --emit=metadata -o "$msvc_check/build.rmeta" core/build.rs
  rm -rf "$msvc_check"
  echo "core/build.rs clean with $(basename "$cc_src")"
else
  echo "skipped: needs clippy-driver and Debian's librust-cc-dev"
fi

ensure_clang_tools

section "clang-format"
mapfile -t files < <(cxx_files)
clang-format --dry-run -Werror "${files[@]}"
echo "${#files[@]} files formatted"

section "clang-tidy"
tidy_start=$(date +%s)
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -DQUILLMARK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
# Only the core's and the tools' translation units; their headers are
# checked through them (HeaderFilterRegex in .clang-tidy).
escaped_repo="$(printf '%s' "$repo" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "^$escaped_repo/(core|tools)/" >"$log" 2>&1; then
  # Leave out the per-file command lines and the counts of warnings that
  # were suppressed in system headers.
  grep -v -e '^clang-tidy' -e 'warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter=' "$log" >&2 || cat "$log" >&2
  echo "lint.sh: clang-tidy found problems" >&2
  exit 1
fi
echo "$(grep -c '^clang-tidy' "$log") files clean in $(seconds_since "$tidy_start")s"

section "lint passed in $(seconds_since "$start")s"
