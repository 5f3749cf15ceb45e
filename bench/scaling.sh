#!/usr/bin/env bash
# Builds the scaling benchmark with optimisation and runs it: a Markdown
# table of time and peak memory per input size, and a non-zero exit when a
# case grows faster than linearly.
#
# Usage: bench/scaling.sh [build directory]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-scaling}"
cxx="${CXX:-$(command -v g++ || command -v clang++)}"
mkdir -p "$build"
# The core's directories, as core/sources.txt lists them.
core=()
while read -r library dir; do
  if [ "$library" = core ]; then core+=("$repo/core/$dir"/*.cpp); fi
done < <(grep -v '^#' "$repo/core/sources.txt")
"$cxx" -std=c++20 -O2 -DNDEBUG -Wall -Wextra -I"$repo/core/src" \
  "${core[@]}" "$repo/bench/scaling.cpp" -o "$build/scaling"
"$build/scaling"
