#!/usr/bin/env bash
# Runs quillmark-expand over every crate in Debian's packaged cargo registry
# as if each struct, enum and union derived Display, and reports what came
# out: files, items, outcomes, every lex or parse error with its location
# (real code must give none) and the throughput.
#
#   bench/corpus.sh [--install] [PATH/TO/quillmark-expand]
#
# --install first installs a modest set of packaged crates with apt, those
# that the archive has and the machine lacks. The binary defaults to
# $QUILLMARK_EXPAND, then build/tools/cargo-quillmark/quillmark-expand.
# Exits with status 1 when a lex or parse error was found.
set -euo pipefail

registry=/usr/share/cargo/registry
default_crates=(librust-serde-dev librust-regex-dev librust-syn-dev librust-tokio-dev
                librust-clap-dev librust-rand-dev)

install=0
if [ "${1:-}" = "--install" ]; then
  install=1
  shift
fi
bin=${1:-${QUILLMARK_EXPAND:-build/tools/cargo-quillmark/quillmark-expand}}
if [ ! -x "$bin" ]; then
  echo "corpus.sh: no quillmark-expand at '$bin'; build it or pass its path" >&2
  exit 2
fi

if [ "$install" = 1 ]; then
  wanted=()
  for pkg in "${default_crates[@]}"; do
    policy=$(apt-cache policy "$pkg" 2>/dev/null || true)
    candidate=$(echo "$policy" | awk '/Candidate:/ {print $2}')
    installed=$(echo "$policy" | awk '/Installed:/ {print $2}')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ] && [ "$installed" = "(none)" ]; then
      wanted+=("$pkg")
    fi
  done
  if [ ${#wanted[@]} -gt 0 ]; then
    echo "installing: ${wanted[*]}"
    apt-get install -y --no-install-recommends "${wanted[@]}" >/dev/null
  fi
fi

if [ ! -d "$registry" ]; then
  echo "corpus.sh: $registry does not exist; try --install" >&2
  exit 2
fi

crates=$(find "$registry" -mindepth 1 -maxdepth 1 -type d | wc -l)

# Timed without per-item output, so that printing does not dominate.
start=$(date +%s%N)
summary=$("$bin" --all-items --quiet --summary "$registry" 2>&1 >/dev/null || true)
stop=$(date +%s%N)
bytes=$(echo "$summary" | sed -n 's/.*bytes \([0-9]*\).*/\1/p')
files=$(echo "$summary" | sed -n 's/^files \([0-9]*\).*/\1/p')
elapsed_ns=$((stop - start))

report=$(mktemp)
trap 'rm -f "$report"' EXIT
"$bin" --all-items --json "$registry" >"$report" 2>/dev/null || true

python3 - "$report" "$crates" "${files:-0}" "${bytes:-0}" "$elapsed_ns" <<'PY'
import collections, json, sys

path = sys.argv[1]
crates, files, size, elapsed_ns = (int(a) for a in sys.argv[2:6])
items, outcomes, broken = 0, collections.Counter(), []
with open(path, encoding="utf-8") as report:
    for line in report:
        record = json.loads(line)
        stage = record.get("stage")
        if stage == "lex":
            outcomes["lex error"] += 1
        else:
            items += 1
            outcomes[record["status"]] += 1
        if stage in ("lex", "parse"):
            at = record["start"]
            broken.append(f'  {stage}: {record["file"]}:{at["line"]}:{at["column"]}: {record["message"]}')
seconds = elapsed_ns / 1e9
print(f"crates      {crates}")
print(f"files       {files}")
print(f"items       {items}")
for name in ("ok", "error", "abort", "lex error"):
    print(f"{name:<11} {outcomes[name]}")
print(f"read        {size / 1e6:.1f} MB in {seconds:.3f} s: {size / 1e6 / seconds if seconds else 0:.1f} MB/s")
print(f"lex and parse errors: {len(broken)}")
for line in broken:
    print(line)
sys.exit(1 if broken else 0)
PY
