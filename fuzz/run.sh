#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer on) and runs each one in turn.
#
# Usage: fuzz/run.sh [seconds per target] [target...]
#   default: 60 seconds for each of fuzz_entry, fuzz_source, fuzz_cargo_json, fuzz_glob and fuzz_toml
#
# New inputs go to fuzz/corpus-work/<target> (not committed); the committed
# seeds in fuzz/corpus/ are read, never written. A crash leaves its input in
# fuzz/corpus-work/crashes/ and makes the script fail.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_entry fuzz_source fuzz_cargo_json fuzz_glob fuzz_toml)
build="${QUILLMARK_FUZZ_BUILD:-$repo/build-fuzz}"
work="$repo/fuzz/corpus-work"
cxx="${CXX_FUZZ:-$(command -v clang++ || command -v clang++-14 || true)}"
if [ -z "$cxx" ]; then
  echo "run.sh: clang++ not found; libFuzzer needs clang" >&2
  exit 127
fi

cmake -S "$repo/fuzz" -B "$build" -DQUILLMARK_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${QUILLMARK_JOBS:-2}" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; exit 1; }

mkdir -p "$work/crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  echo "== $target: ${seconds}s =="
  set +e
  "$build/$target" "$work/$target" "$repo/fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len=4096 -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/crashes/$target-" >"$work/$target.log" 2>&1
  rc=$?
  set -e
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|ERROR|SUMMARY|stat::number_of_executed_units|stat::peak_rss_mb|Test unit written' \
    "$work/$target.log" || true
  if [ "$rc" -ne 0 ]; then
    echo "== $target failed; see $work/$target.log and $work/crashes/ ==" >&2
    status=1
  fi
done
exit "$status"
