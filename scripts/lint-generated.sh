#!/usr/bin/env bash
# Lints the code that the derive generates: clippy on tests/lint_crate, a
# crate that derives every shape under deny(warnings) and deny(clippy::all),
# must pass with -D warnings. A second run lists the clippy::pedantic lints
# that fire there, for information only; it never fails. The crate's own
# hand-written code is kept pedantic-clean, so whatever that run lists comes
# from the derive. VERBOSE=1 prints the full report.
#
# Usage: scripts/lint-generated.sh
# Honours CARGO_TARGET_DIR; by default the crate builds in target/lint_crate.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
manifest="$repo/tests/lint_crate/Cargo.toml"
export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$repo/target}/lint_crate"

"$repo/scripts/cargo.sh" clippy --offline --quiet --manifest-path "$manifest" -- -D warnings
echo "lint-generated: clean under -D warnings and clippy::all"

# Clippy reports nothing for a crate it has already checked, so the second
# run needs its own directory.
export CARGO_TARGET_DIR="$CARGO_TARGET_DIR/pedantic"
report="$("$repo/scripts/cargo.sh" clippy --offline --quiet --manifest-path "$manifest" \
  -- --cap-lints warn -W clippy::pedantic 2>&1 || true)"
# Every clippy warning ends with a link to its lint's documentation, once.
lints="$(grep -oE 'rust-clippy/[^ ]*#[a-z_]+' <<<"$report" | sed 's/.*#//' | sort | uniq -c || true)"
if [ -z "$lints" ]; then
  echo "lint-generated: no clippy::pedantic lint fires"
else
  echo "lint-generated: clippy::pedantic lints that fire (count, name):"
  echo "$lints"
  if [ "${VERBOSE:-0}" = 1 ]; then
    echo "$report"
  fi
fi
