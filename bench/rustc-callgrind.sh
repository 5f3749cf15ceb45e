#!/usr/bin/env bash
# RUSTC_WORKSPACE_WRAPPER for bench/run.py --callgrind: counts the
# instructions of the benchmark crate's own rustc under callgrind and leaves
# every other rustc call (version probes) alone, so that a profile holds the
# derive's work and nothing of cargo's.
set -euo pipefail
rustc="$1"
shift
case " $* " in
  *" --crate-name bench_"*)
    exec valgrind --tool=callgrind --quiet --dump-instr=no \
      --callgrind-out-file="${QM_BENCH_CALLGRIND_OUT:?}" "$rustc" "$@"
    ;;
esac
exec "$rustc" "$@"
