#!/usr/bin/env bash
# RUSTC_WRAPPER that appends each rustc's user and system CPU seconds, its
# linker included, to $QM_BENCH_TIMES as "<crate name> <user> <sys>": where
# a rebuild's CPU goes when no compiler of C++ runs (the warm-cache
# figures of bench/README.md).
set -euo pipefail
rustc="$1"
shift
name=-
previous=
for arg in "$@"; do
  if [ "$previous" = "--crate-name" ]; then name="$arg"; fi
  previous="$arg"
done
exec /usr/bin/time -a -o "${QM_BENCH_TIMES:?}" -f "$name %U %S" "$rustc" "$@"
