#!/usr/bin/env bash
# Runs the previewer over the fixtures and compares its standard output,
# standard error and exit status with the golden files in expected/. A case
# may name where its standard output goes (such as /dev/full) in a fourth
# column; that output is then not compared.
#
#   tests/cli/run.sh [--update] PATH/TO/quillmark-expand
#
# --update rewrites the golden files from the current output instead.
#
# A case's arguments may begin with words for this script: `@cargo` runs
# cargo-quillmark, built beside quillmark-expand, in place of it;
# `@in=DIR` runs in DIR under fixtures/; `@env=NAME=VALUE` sets a variable;
# `@copy=FROM=TO` copies fixtures/FROM to TO in a scratch directory and runs
# there (for names that no checkout should hold, such as ones with control
# characters: TO may be written as $'...').
# The repository's own path, which cargo's JSON names, is shown as <repo>,
# and the scratch directory as <scratch>.
set -u

update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 [--update] PATH/TO/quillmark-expand" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
count=0
while IFS='|' read -r name input args output; do
  name=$(echo "$name" | xargs)
  case "$name" in '' | '#'*) continue ;; esac
  input=$(echo "$input" | xargs)
  output=$(echo "$output" | xargs)
  count=$((count + 1))
  actual="$scratch/$name.txt"
  (
    cd "$here/fixtures" || exit 2
    eval "set -- $args"
    stdin=/dev/null
    case "$input" in
      "") ;;
      /*) stdin=$input ;;
      *) stdin=$here/fixtures/$input ;;
    esac
    run=$bin
    copies=$scratch/copies/$name
    unset CARGO_TERM_COLOR NO_COLOR
    while [ $# -gt 0 ]; do
      case "$1" in
        @cargo) run=$(dirname "$bin")/cargo-quillmark ;;
        @in=*) cd "${1#@in=}" || exit 2 ;;
        @env=*) export "${1#@env=}" ;;
        @copy=*)
          pair=${1#@copy=}
          mkdir -p "$copies/$(dirname "${pair#*=}")" &&
            cp -R "$here/fixtures/${pair%%=*}" "$copies/${pair#*=}" && cd "$copies" || exit 2
          ;;
        *) break ;;
      esac
      shift
    done
    stdout=$scratch/out
    [ -n "$output" ] && stdout=$output && : >"$scratch/out"
    "$run" "$@" <"$stdin" >"$stdout" 2>"$scratch/err"
    status=$?
    sed -e "s|$copies|<scratch>|g" -e "s|$repo|<repo>|g" "$scratch/out"
    echo "--- stderr"
    # The time that --summary reports differs from run to run.
    sed -E -e 's/, [0-9.]+ s, [0-9.]+ MB\/s$/, <time>/' -e "s|$copies|<scratch>|g" \
      -e "s|$repo|<repo>|g" "$scratch/err"
    echo "--- status $status"
  ) >"$actual"
  expected="$here/expected/$name.txt"
  if [ "$update" = 1 ]; then
    cp "$actual" "$expected"
  elif ! diff -u "$expected" "$actual"; then
    echo "FAIL: $name" >&2
    failed=$((failed + 1))
  fi
done <"$here/cases"

if [ "$update" = 1 ]; then
  echo "updated $count golden files"
  exit 0
fi
if [ "$failed" -ne 0 ]; then
  echo "$failed of $count cli cases failed" >&2
  exit 1
fi
echo "all $count cli cases passed"
