#!/usr/bin/env bash
# The project's test command: the C++ unit tests under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer, the Rust end-to-end and
# compile-fail tests and the doctests, the packages and the tools' README's
# install from them, the build script's tests, the lint
# gates (clang-tidy reads the compile database of the C++ build above), the
# toolchain matrix, then a short run of each fuzz target
# (QUILLMARK_FUZZ_SECONDS, default 60).
#
# A failed section does not stop the ones after it; the command fails when
# any section failed, and its last line counts them.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
jobs="${QUILLMARK_JOBS:-2}"
# The CMake build directory; clang-tidy reads its compile database.
build="${QUILLMARK_BUILD:-$repo/build}"

section() { printf '\n== %s ==\n' "$*"; }

# Runs a section's commands in a subshell that stops at the first failure,
# and records the outcome under the section's short name.
section_names=()
section_results=()
run_section() {
  local name="$1" started status=0
  shift
  started=$(date +%s)
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  section_names+=("$name")
  if [ "$status" -eq 0 ]; then
    section_results+=("passed in $(($(date +%s) - started)) s")
  else
    section_results+=("FAILED")
  fi
}

# LeakSanitizer comes with AddressSanitizer; asking for it keeps it on
# where a platform's default differs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

unit_tests() {
  section "C++ unit tests (ASan + UBSan + LSan)"
  cmake -S . -B "$build" -DQUILLMARK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build" -j "$jobs"
  if [ -f "$build/CTestTestfile.cmake" ]; then
    (cd "$build" && ctest --output-on-failure -j "$jobs")
  else
    echo "no C++ unit tests"
  fi
}
run_section "C++ unit tests" unit_tests

end_to_end() {
  section "Rust end-to-end tests"
  # Every package's, so that the tests of `cargo quillmark` run too.
  scripts/cargo.sh test -j "$jobs" --workspace
}
run_section "Rust end-to-end tests" end_to_end

# The workspace packaged offline (scripts/package.sh), each package built
# from its packaged form; then the tools' README's install, offline
# through cargo.sh, from those packages: the binaries land where it says,
# cargo finds the subcommand there, and each of the packages' `.cpp` files
# was compiled once, in one compiler run, at the optimised level. Last, a
# crate that derives builds against the packaged derive and core.
install_check() {
  section "Package and install"
  local root log packaged config
  root="$(mktemp -d)"
  log="$root/install.log"
  packaged="$repo/target/packaged"
  scripts/package.sh "$packaged" >/dev/null
  config=(--config "source.crates-io.replace-with=\"quillmark-packaged\""
    --config "source.quillmark-packaged.directory=\"$packaged/registry\"")
  # A fresh target directory, so that every compile of the install is seen.
  rm -rf "$repo/target/install"
  CARGO_INSTALL_ROOT="$root" QUILLMARK_OFFLINE=1 scripts/cargo.sh install cargo-quillmark -vv \
    -j "$jobs" --target-dir "$repo/target/install" "${config[@]}" >"$log" 2>&1 ||
    { tail -n 60 "$log" >&2; return 1; }
  grep -F "cargo.sh: the binaries are in $root/bin" "$log"
  grep -F "export PATH=\"$root/bin:\$PATH\"" "$log"
  python3 scripts/count_compiles.py "$log" "$packaged/registry"
  PATH="$root/bin:$PATH" cargo quillmark --manifest-path tests/cli/fixtures/crates/clean/Cargo.toml
  # Mistakes exit 101, as cargo's own failures do; 1 is wrong usage, and a
  # crash is neither.
  local status=0
  PATH="$root/bin:$PATH" cargo quillmark -q \
    --manifest-path tests/cli/fixtures/crates/mistakes/Cargo.toml || status=$?
  if [ "$status" -ne 101 ]; then
    echo "cargo quillmark exited $status on a package with mistakes, not 101" >&2
    return 1
  fi
  local user="$root/user"
  mkdir -p "$user/src"
  printf '[package]\nname = "packaged-user"\nversion = "0.0.0"\nedition = "2021"\n%s\n%s\n' \
    "[dependencies]" "quillmark = \"=$(sed -n 's/^version = "\(.*\)"$/\1/p' Cargo.toml | head -n 1)\"" \
    >"$user/Cargo.toml"
  printf '%s\n' "/// {0} from the packages" "#[derive(quillmark::Display)]" "struct Built(u8);" \
    "fn main() { assert_eq!(Built(1).to_string(), \"1 from the packages\"); }" >"$user/src/main.rs"
  QUILLMARK_OFFLINE=1 scripts/cargo.sh run -q -j "$jobs" --manifest-path "$user/Cargo.toml" \
    --target-dir "$repo/target/packaged-user" "${config[@]}"
  echo "a crate that derives built against the packaged derive and core"
  rm -rf "$root"
}
run_section "install" install_check

# The build script's plan as plain functions, and the script run with
# stand-in compilers (tests/build_script/).
build_script() {
  section "Build script"
  CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$repo/target}/build_script" \
    scripts/cargo.sh test -j "$jobs" --manifest-path tests/build_script/Cargo.toml
}
run_section "build script" build_script

lint() {
  section "Lint"
  QUILLMARK_LINT_BUILD="$build" scripts/lint.sh
}
run_section "lint" lint

lint_generated() {
  section "Lint of the generated code"
  scripts/lint-generated.sh
}
run_section "lint of the generated code" lint_generated

matrix() {
  section "Toolchain matrix"
  scripts/matrix.sh
}
run_section "toolchain matrix" matrix

# A short run of each fuzz target under the sanitizers; libFuzzer needs clang.
fuzzing() {
  section "Fuzzing (${QUILLMARK_FUZZ_SECONDS:-60} s per target)"
  if command -v clang++ >/dev/null || command -v clang++-14 >/dev/null; then
    fuzz/run.sh "${QUILLMARK_FUZZ_SECONDS:-60}"
  else
    echo "clang++ not found: fuzzing skipped"
  fi
}
run_section "fuzzing" fuzzing

# The last two lines: each section's outcome, then the counts, which CI
# reads.
section "Summary"
passed=0
failed=0
outcomes=""
for index in "${!section_names[@]}"; do
  outcomes+="${outcomes:+; }${section_names[$index]}: ${section_results[$index]}"
  case "${section_results[$index]}" in
    FAILED) failed=$((failed + 1)) ;;
    *) passed=$((passed + 1)) ;;
  esac
done
echo "$outcomes"
echo "sections: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
