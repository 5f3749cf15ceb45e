#!/usr/bin/env bash
# The project's test command: the C++ unit tests under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer, the Rust end-to-end and
# compile-fail tests and the doctests, the lint gates (clang-tidy reads the
# compile database of the C++ build above), then a short run of each fuzz
# target (QUILLMARK_FUZZ_SECONDS, default 60).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
jobs="${QUILLMARK_JOBS:-2}"
# The CMake build directory; clang-tidy reads its compile database.
build="${QUILLMARK_BUILD:-$repo/build}"

section() { printf '\n== %s ==\n' "$*"; }

# LeakSanitizer comes with AddressSanitizer; asking for it keeps it on
# where a platform's default differs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

section "C++ unit tests (ASan + UBSan + LSan)"
cmake -S . -B "$build" -DQUILLMARK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$jobs"
if [ -f "$build/CTestTestfile.cmake" ]; then
  (cd "$build" && ctest --output-on-failure -j "$jobs")
else
  echo "no C++ unit tests"
fi

section "Rust end-to-end tests"
scripts/cargo.sh test -j "$jobs"

section "Lint"
QUILLMARK_LINT_BUILD="$build" scripts/lint.sh

section "Lint of the generated code"
scripts/lint-generated.sh

# A short run of each fuzz target under the sanitizers; libFuzzer needs clang.
section "Fuzzing (${QUILLMARK_FUZZ_SECONDS:-60} s per target)"
if command -v clang++ >/dev/null || command -v clang++-14 >/dev/null; then
  fuzz/run.sh "${QUILLMARK_FUZZ_SECONDS:-60}"
else
  echo "clang++ not found: fuzzing skipped"
fi
