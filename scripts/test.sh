#!/usr/bin/env bash
# The project's test command: the C++ unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Rust end-to-end and compile-fail tests and
# the doctests, then the lint gates (clang-tidy reads the compile database
# of the C++ build above).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
jobs="${QUILLMARK_JOBS:-2}"
# The CMake build directory; clang-tidy reads its compile database.
build="${QUILLMARK_BUILD:-$repo/build}"

section() { printf '\n== %s ==\n' "$*"; }

section "C++ unit tests (ASan + UBSan)"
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
