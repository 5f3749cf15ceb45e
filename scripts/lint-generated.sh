#!/usr/bin/env bash
# Lints the code that the derive generates: clippy on tests/lint_crate, a
# crate that derives every shape (generic, lifetime-generic, prefixed,
# no_std, tuple and named fields, fields named like the formatter, raw and
# non-ASCII field names, `#[deprecated]` fields that no message prints)
# under deny(warnings) and the lints that users turn on: clippy::pedantic,
# clippy::nursery, rust_2018_idioms, unused_qualifications,
# single_use_lifetimes, unreachable_pub, missing_docs, unused_results and
# trivial_casts. The crate's own hand-written code is kept clean under all
# of them, so any warning comes from the derive.
#
# Usage: scripts/lint-generated.sh (VERBOSE=1 prints clippy's output)
# Honours CARGO_TARGET_DIR; by default the crate builds in target/lint_crate.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
manifest="$repo/tests/lint_crate/Cargo.toml"
export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$repo/target}/lint_crate"

quiet=(--quiet)
[ "${VERBOSE:-0}" = 1 ] && quiet=()
"$repo/scripts/cargo.sh" clippy --offline "${quiet[@]}" --manifest-path "$manifest" -- -D warnings
echo "lint-generated: clean under -D warnings, clippy::pedantic, clippy::nursery and the crate's lints"
