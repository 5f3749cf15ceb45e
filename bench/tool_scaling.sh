#!/usr/bin/env bash
# Counts the instructions of the tools' member globs and workspace reading
# under callgrind, at two sizes a factor of ten apart, and prints a Markdown
# table; fails when a case grows faster than n log n.
#
# Usage: bench/tool_scaling.sh [build directory]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-tool-scaling}"
jobs="${QUILLMARK_JOBS:-2}"
command -v valgrind >/dev/null || { echo "tool_scaling.sh: valgrind not found" >&2; exit 127; }

# The tool as `cargo install` builds it: optimised, without the contract
# checks.
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_CHECKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target quillmark_tool quillmark_core >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; exit 1; }
"${CXX:-c++}" -std=c++20 -O2 -DNDEBUG -Wall -Wextra -I"$repo/core/src" -I"$repo/tools/cargo-quillmark" \
  -I"$repo/tools/cargo-quillmark/src" "$repo/bench/tool_scaling.cpp" \
  "$build/libquillmark_tool.a" "$build/libquillmark_core.a" -o "$build/tool_scaling"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A virtual workspace whose members a glob names, each a package of its own.
make_workspace() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
with open(os.path.join(root, "Cargo.toml"), "w") as f:
    f.write('[workspace]\nmembers = ["crates/*"]\nexclude = ["crates/old"]\n')
for k in range(count):
    d = os.path.join(root, "crates", "member-%05d" % k)
    os.makedirs(d)
    with open(os.path.join(d, "Cargo.toml"), "w") as f:
        f.write('[package]\nname = "member-%05d"\nversion = "0.1.0"\nedition = "2021"\n' % k)
EOF
}

instructions() {
  valgrind --tool=callgrind --toggle-collect=tool_scaling_case \
    --callgrind-out-file="$work/callgrind.out" "$build/tool_scaling" "$@" 2>"$work/valgrind.log" \
    >/dev/null
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.log"
}

status=0
echo "| case | n | instructions | n x10 | instructions | ratio | n log n ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|"
row() {
  local label=$1 small=$2 a=$3 b=$4
  local large=$((small * 10))
  local i_small i_large
  i_small=$(instructions "${@:5}" "$a")
  i_large=$(instructions "${@:5}" "$b")
  python3 - "$label" "$small" "$i_small" "$large" "$i_large" <<'EOF' || status=1
import math, sys
label, n, i_n, m, i_m = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
ratio = i_m / i_n
bound = (m * math.log(m)) / (n * math.log(n))
print(f"| {label} | {n:,} | {i_n:,} | {m:,} | {i_m:,} | {ratio:.2f} | {bound:.2f} |")
sys.exit(0 if ratio <= bound else 1)
EOF
}

row "member glob, name length" 40 40 400 glob-name
row "member glob, stars" 12 12 120 glob-stars
make_workspace "$work/ws-900" 900
make_workspace "$work/ws-9000" 9000
row "workspace members" 900 "$work/ws-900" "$work/ws-9000" members
exit "$status"
