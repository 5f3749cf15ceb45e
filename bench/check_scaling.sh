#!/usr/bin/env bash
# How the previewer's `--check` grows with the mistakes of one file: a file
# of N structs whose messages each hold one mistake (a misspelt name, a
# keyword, an unknown trait, a bad position), at N and 10 N, instructions
# counted by callgrind. The findings are sorted and deduplicated with a
# hash, so the count may grow no faster than n log n: the script fails when
# the ratio exceeds 10 log(10 N) / log(N).
#
# Usage: bench/check_scaling.sh [N (default 2500)] [build directory]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
n="${1:-2500}"
build="${2:-$repo/build-check-scaling}"
cxx="${CXX:-$(command -v g++ || command -v clang++)}"
mkdir -p "$build"
sources=()
tools="$repo/tools/cargo-quillmark"
# Each package's list names directories relative to that package.
for package in "$repo/core" "$tools"; do
  while read -r library dir; do
    case "$library" in core | tool) sources+=("$package/$dir"/*.cpp) ;; esac
  done < <(grep -v '^#' "$package/sources.txt" | grep -v '^$')
done
if [ ! -x "$build/quillmark-expand" ] || [ -n "$(find "$repo/core" "$tools" -newer "$build/quillmark-expand" -name '*.[ch]pp' | head -1)" ]; then
  "$cxx" -std=c++20 -O2 -DNDEBUG -w -I"$repo/core/src" -I"$tools/src" -I"$tools" \
    "${sources[@]}" "$tools/src/main/main.cpp" \
    -DQUILLMARK_VERSION='"bench"' -o "$build/quillmark-expand"
fi

write_mistakes() {
  python3 - "$1" "$2" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
kinds = ["/// size {sise}", "/// kind {type}", "/// value {0:q}", "/// pair {0} and {2}"]
with open(path, "w") as f:
    f.write("use quillmark::Display;\n")
    for k in range(n):
        f.write(f"{kinds[k % 4]}\n#[derive(Display)]\npub struct S{k}(u8, u8);\n")
PY
}

instructions() {
  local out="$build/callgrind.out"
  valgrind --tool=callgrind --quiet --dump-instr=no --callgrind-out-file="$out" \
    "$build/quillmark-expand" --check --quiet "$1" || true
  sed -n 's/^summary: //p' "$out"
}

echo "| mistakes | instructions |"
echo "|---:|---:|"
counts=()
for size in "$n" "$((n * 10))"; do
  file="$build/mistakes-$size.rs"
  write_mistakes "$size" "$file"
  count="$(instructions "$file")"
  counts+=("$count")
  echo "| $size | $count |"
done
python3 - "$n" "${counts[0]}" "${counts[1]}" <<'PY'
import math, sys
n, small, large = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
limit = 10 * math.log(10 * n) / math.log(n)
ratio = large / small
print(f"\nratio {ratio:.2f} at ten times the mistakes (n log n allows {limit:.2f})")
sys.exit(0 if ratio <= limit else 1)
PY
