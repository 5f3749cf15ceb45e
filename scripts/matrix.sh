#!/usr/bin/env bash
# The toolchain matrix. The proc-macro's C++ units are compiled by every
# compiler CONTRIBUTING.md lists as tested (the Windows cross-compiler included),
# at the flags that build.rs itself prints, plus -Wall -Wextra -Werror (the
# derive's own build asks for no warnings, which nobody would see). The runtime
# end-to-end tests (tests/runtime_crate/) are built and run with another
# GCC, with Clang and its own standard library, and with the oldest Rust the
# package declares.
#
# Usage: scripts/matrix.sh
#
# Missing tools are installed from Debian's archive when apt can run; a leg
# whose tools cannot be had is skipped with a line that says so. Every leg's
# result is printed at the end, and the script fails when a leg that ran
# failed. Everything is built under target/matrix/. QUILLMARK_JOBS
# (default 2) caps the parallel compiles.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
jobs="${QUILLMARK_JOBS:-2}"
work="$repo/target/matrix"
mkdir -p "$work"

section() { printf '\n== %s ==\n' "$*"; }
start=$(date +%s)

# Compile legs: a name, the packages that provide the compiler, the
# compiler, and flags added after build.rs's own, where CXXFLAGS would go.
compile_legs=(
  "g++-11|g++-11|g++-11|"
  "g++-12|g++-12|g++-12|"
  "clang++-14|clang-14|clang++-14|"
  "clang++-16|clang-16|clang++-16|"
  "clang++-16 libc++|clang-16 libc++-16-dev libc++abi-16-dev|clang++-16|-stdlib=libc++"
  "mingw-w64 (Windows x86_64)|g++-mingw-w64-x86-64|x86_64-w64-mingw32-g++|"
)
# Debian's libc++-dev is the default LLVM's (14); clang++-16 reads the
# headers of its own version.
runtime_packages=(g++-11 clang-16 libc++-16-dev libc++abi-16-dev rustc cargo)

leg_names=()
leg_results=()
record() {
  leg_names+=("$1")
  leg_results+=("$2")
  printf '%s: %s\n' "$1" "$2"
}

# Variables that would change how build.rs compiles, in every form it reads
# them (`CXX_<target>` may hold a dash, so bash cannot unset it itself), and
# no compiler cache from RUSTC_WRAPPER: every leg runs the compiler itself.
clean_env=()
while IFS= read -r name; do
  case "$name" in
    CXX | CXXFLAGS | CXXSTDLIB | TARGET_CXX | TARGET_CXXFLAGS | CXX_* | CXXFLAGS_*)
      clean_env+=(-u "$name") ;;
  esac
done < <(env | sed -n 's/^\([A-Za-z_][A-Za-z0-9_-]*\)=.*/\1/p')
clean() { env "${clean_env[@]}" QUILLMARK_NO_RUSTC_WRAPPER=1 "$@"; }

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Installs what is missing, all at once, and one package at a time when
# that fails, so that one package the archive lacks costs only its legs.
ensure_packages() {
  if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "matrix: no apt here; legs whose tools are missing are skipped"
    return 0
  fi
  local wanted=() missing=() leg
  for leg in "${compile_legs[@]}"; do
    IFS='|' read -r _ packages _ _ <<<"$leg"
    read -ra packages <<<"$packages"
    wanted+=("${packages[@]}")
  done
  wanted+=("${runtime_packages[@]}")
  local package
  for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    package_installed "$package" || missing+=("$package")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    echo "matrix: every package is installed"
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    else
      echo "matrix: cannot install ${missing[*]} (not root, no sudo);" \
        "legs that need them are skipped"
      return 0
    fi
  fi
  echo "matrix: installing ${missing[*]}"
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q
    -o DPkg::Lock::Timeout=300)
  "${apt[@]}" update >"$work/apt.log" 2>&1 || echo "matrix: apt-get update failed (see $work/apt.log)"
  if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >>"$work/apt.log" 2>&1; then
    for package in "${missing[@]}"; do
      "${apt[@]}" install -y --no-install-recommends "$package" >>"$work/apt.log" 2>&1 ||
        echo "matrix: cannot install $package (see $work/apt.log)"
    done
  fi
}

# The first missing one of the packages, or nothing when all are installed.
first_missing() {
  local package
  for package in "$@"; do
    if ! package_installed "$package"; then
      echo "$package"
      return 0
    fi
  done
}

# Why a leg cannot run, for the line that says it is skipped: one of its
# packages is missing (where dpkg can tell), or its tool is not found.
# Nothing when it can run.
missing_reason() {
  local tool="$1" package=""
  shift
  if command -v dpkg-query >/dev/null; then
    package="$(first_missing "$@")"
  fi
  if [ -n "$package" ]; then
    echo "skipped: package $package is not installed (see above)"
  elif ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool not found"
  fi
}

section "matrix: tools"
ensure_packages

# The exact compile commands the core's build.rs runs, from a fresh build of
# the derive's library alone (the core's units only), with none of the
# user's compiler variables. The script prints each command as
# `running: cd <OUT_DIR> && <compiler> <flags...> -c <unit> -o <object>`.
section "matrix: build.rs's compile commands"
probe="$work/flags"
rm -rf "$probe"
probe_log="$work/flags.log"
units_file="$work/units.txt"
flags_file="$work/flags.txt"
if ! clean CARGO_TARGET_DIR="$probe" scripts/cargo.sh check -vv --lib -j "$jobs" >"$probe_log" 2>&1; then
  cat "$probe_log" >&2
  echo "matrix: the library does not build with the default compiler" >&2
  exit 1
fi
# Rust prints the command's words as quoted strings, which shlex reads; the
# check that every core directory in core/sources.txt is compiled catches a
# cached build or a change in what build.rs prints.
python3 - "$probe_log" "$units_file" "$flags_file" "$repo" <<'PY'
import os, shlex, sys

log, units_file, flags_file, repo = sys.argv[1:]
# Units differ in their optimisation level, so each keeps its own flags.
flags, units = [], []
for line in open(log, encoding="utf-8", errors="replace"):
    if not line.startswith("[quillmark-core ") or "] running: " not in line:
        continue
    words = shlex.split(line.split("] running: ", 1)[1])
    cwd = "."
    if len(words) > 3 and words[0] == "cd" and words[2] == "&&":
        cwd, words = words[1], words[3:]
    if len(words) < 5 or words[-4] != "-c" or words[-2] != "-o":
        sys.exit(f"matrix: unexpected compile command from build.rs: {line.strip()}")
    if any("\t" in word or "\n" in word for word in words):
        sys.exit(f"matrix: a flag holds a tab or a line break: {line.strip()}")
    flags.append(words[1:-4])
    units.append(os.path.join(cwd, words[-3]))
if not units:
    sys.exit("matrix: build.rs printed no compile command")

covered = set()
for unit in units:
    covered.add(os.path.dirname(os.path.abspath(unit)))
    for text in open(unit, encoding="utf-8"):
        if text.startswith('#include "'):
            covered.add(os.path.dirname(os.path.abspath(text.split('"')[1])))
for text in open(os.path.join(repo, "core", "sources.txt"), encoding="utf-8"):
    words = text.split()
    if len(words) == 2 and words[0] == "core":
        directory = os.path.join(repo, "core", words[1])
        if os.path.abspath(directory) not in covered:
            sys.exit(f"matrix: build.rs compiled nothing from {words[1]}")

with open(units_file, "w", encoding="utf-8") as out:
    out.write("".join(unit + "\n" for unit in units))
with open(flags_file, "w", encoding="utf-8") as out:
    out.write("".join("\t".join(unit_flags) + "\n" for unit_flags in flags))
PY
mapfile -t units <"$units_file"
mapfile -t unit_flags <"$flags_file"
echo "${#units[@]} units"
for unit_index in "${!units[@]}"; do
  echo "  $(basename "${units[$unit_index]}"): ${unit_flags[$unit_index]//$'\t'/ }"
done

section "matrix: the C++ core with each compiler (-Wall -Wextra -Werror)"
# Every unit of every compiler is one job; QUILLMARK_JOBS of them at once.
running=0
ran_legs=()
for index in "${!compile_legs[@]}"; do
  IFS='|' read -r name packages compiler extra <<<"${compile_legs[$index]}"
  read -ra packages <<<"$packages"
  reason="$(missing_reason "$compiler" "${packages[@]}")"
  if [ -n "$reason" ]; then
    record "C++ $name" "$reason"
    continue
  fi
  ran_legs+=("$index")
  dir="$work/compile/$index"
  rm -rf "$dir"
  mkdir -p "$dir"
  read -ra extra <<<"$extra"
  for unit_index in "${!units[@]}"; do
    IFS=$'\t' read -ra flags <<<"${unit_flags[$unit_index]}"
    command=("$compiler" "${flags[@]}" "${extra[@]}" -Wall -Wextra -Werror
      -c "${units[$unit_index]}" -o "$dir/$unit_index.o")
    printf '%q ' "${command[@]}" >"$dir/$unit_index.command"
    (
      status=0
      "${command[@]}" >"$dir/$unit_index.log" 2>&1 || status=$?
      echo "$status" >"$dir/$unit_index.status"
    ) &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
done
wait
for index in "${ran_legs[@]}"; do
  IFS='|' read -r name _ compiler _ <<<"${compile_legs[$index]}"
  dir="$work/compile/$index"
  result=passed
  for unit_index in "${!units[@]}"; do
    if [ "$(cat "$dir/$unit_index.status")" != 0 ]; then
      result=failed
      echo "-- $(cat "$dir/$unit_index.command")" >&2
      head -n 60 "$dir/$unit_index.log" >&2
    fi
  done
  record "C++ $name ($("$compiler" -dumpfullversion -dumpversion))" "$result"
done

# Each file in tests/ must be a test of the crate the legs below build, or
# be left out of it by name, so that a new test file is never forgotten.
section "matrix: runtime tests"
runtime_manifest=tests/runtime_crate/Cargo.toml
left_out="$(sed -n 's/^left-out = \[\(.*\)\]/\1/p' "$runtime_manifest")"
listed=passed
for test in tests/*.rs; do
  file="$(basename "$test")"
  if ! grep -qxF "path = \"../$file\"" "$runtime_manifest" &&
    ! grep -qF "\"$file\"" <<<"$left_out"; then
    echo "matrix: $test is neither a test of $runtime_manifest nor left out there" >&2
    listed=failed
  fi
done
record "tests/*.rs each run or left out by $runtime_manifest" "$listed"

# A lock file that a newer cargo wrote in its own format stops the oldest
# cargo; the fixtures declare the oldest Rust, so that a newer cargo writes
# one that both read, but a lock file written before then may remain.
for lock in tests/runtime_crate/Cargo.lock tests/no_std_crate/Cargo.lock; do
  if [ -f "$lock" ] && ! grep -qx 'version = [123]' "$lock"; then
    rm -f "$lock"
  fi
done

# The names of the runtime crate's tests.
runtime_tests() {
  awk '/^\[\[test\]\]/ { in_test = 1; next }
    in_test && /^name = / { gsub(/"/, "", $3); print $3; in_test = 0 }' "$runtime_manifest"
}

# Builds and runs the runtime crate in its own target directory, with the
# environment given after the target, leaving out the tests named in the
# third argument (space-separated; the leg's name should say why).
runtime_leg() {
  local name="$1" target="$2" leave_out="$3"
  shift 3
  echo "-- $name"
  local log="$work/$target.log" selected=() test
  if [ -n "$leave_out" ]; then
    while IFS= read -r test; do
      case " $leave_out " in
        *" $test "*) ;;
        *) selected+=(--test "$test") ;;
      esac
    done < <(runtime_tests)
  fi
  if clean "$@" CARGO_TARGET_DIR="$work/$target" scripts/cargo.sh test -j "$jobs" \
    --manifest-path "$runtime_manifest" "${selected[@]}" >"$log" 2>&1; then
    awk '/^test result:/ { binaries++; tests += $4 }
      END { printf "%d test binaries, %d tests passed\n", binaries, tests }' "$log"
    record "tests $name" passed
  else
    # From the first error on: what follows it is mostly its consequences.
    first="$(grep -m1 -n '^error' "$log" | cut -d: -f1 || true)"
    tail -n +"${first:-1}" "$log" | head -n 60 >&2
    record "tests $name" failed
  fi
}

reason="$(missing_reason g++-11 g++-11)"
if [ -z "$reason" ]; then
  runtime_leg "g++-11" gcc-11 "" CXX=g++-11
else
  record "tests g++-11" "$reason"
fi

# No CXXSTDLIB: -stdlib=libc++ in the flags alone must select the library.
reason="$(missing_reason clang++-16 clang-16 libc++-16-dev libc++abi-16-dev)"
if [ -z "$reason" ]; then
  runtime_leg "clang++-16 libc++" clang-16-libcxx "" CXX=clang++-16 CXXFLAGS=-stdlib=libc++
else
  record "tests clang++-16 libc++" "$reason"
fi

# Debian's rustc and cargo live in /usr/bin, behind rustup's on PATH.
# rustc 1.63 itself overflows its stack on a field of 2,000 levels of
# `Option<...>`, with or without a derive (1,500 levels pass, derive
# included), so the deep-nesting test waits for a newer Rust.
declared="$(sed -n 's/^rust-version = "\(.*\)"/\1/p' Cargo.toml)"
reason="$(missing_reason /usr/bin/cargo rustc cargo)"
[ -n "$reason" ] || [ -x /usr/bin/rustc ] || reason="skipped: /usr/bin/rustc not found"
if [ -z "$reason" ]; then
  version="$(/usr/bin/rustc --version | cut -d' ' -f2)"
  name="Rust $version"
  case "$version" in
    "$declared" | "$declared".*) ;;
    *) name="$name (the declared minimum is $declared)" ;;
  esac
  leave_out=""
  case "$version" in
    1.6[0-3] | 1.6[0-3].*)
      leave_out=deep_nesting
      name="$name, without deep_nesting (too deep for this rustc itself)"
      ;;
  esac
  runtime_leg "$name" rust-"$version" "$leave_out" PATH="/usr/bin:$PATH" \
    RUSTC=/usr/bin/rustc RUSTDOC=/usr/bin/rustdoc
else
  record "tests Rust $declared" "$reason"
fi

section "matrix: results ($(($(date +%s) - start)) s)"
passed=0
failed=0
skipped=0
for index in "${!leg_names[@]}"; do
  case "${leg_results[$index]}" in
    passed) passed=$((passed + 1)) ;;
    failed) failed=$((failed + 1)) ;;
    *) skipped=$((skipped + 1)) ;;
  esac
  result="${leg_results[$index]}"
  detail=""
  case "$result" in skipped:*) detail="${result#skipped}" ;; esac
  printf '%-8s %s\n' "${result%%:*}" "${leg_names[$index]}$detail"
done
echo "matrix: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
