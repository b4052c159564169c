#!/usr/bin/env bash
# tests/golden/small-stack.sh - a golden case run with a stack of 32 KiB.
#
# Usage: small-stack.sh CASE_DIR QUELBROOK QUELBROOK_HYD KEEP_DIR
#
# Runs the case with run-case.sh, each of its programs (quelbrook-hyd
# from-csv, quelbrook) started under `ulimit -s 32`, a stack limit that
# everyday programs such as ls run within: the run must end as the case
# expects, byte for byte, with no large table on its stack. (Only the
# programs run so: the script's own shell keeps its stack.) Where the limit
# cannot be set, or QB_SMALL_STACK_SKIP gives a reason (a build whose frames
# are larger by design, such as a sanitized one), the test is skipped with
# exit status 77 and says why. run-case.sh starts the programs through this
# script as its emulator: `small-stack.sh --run PROGRAM ARG...`.
set -uo pipefail

STACK_KIB=32

if [ "${1:-}" = --run ]; then
  shift
  ulimit -s "$STACK_KIB" || exit 125
  exec "$@"
fi

if [ $# -ne 4 ]; then
  echo "usage: $0 CASE_DIR QUELBROOK QUELBROOK_HYD KEEP_DIR" >&2
  exit 2
fi
if [ -n "${QB_SMALL_STACK_SKIP:-}" ]; then
  echo "SKIP: $QB_SMALL_STACK_SKIP"
  exit 77
fi
if ! (ulimit -s "$STACK_KIB") 2>/dev/null; then
  echo "SKIP: this shell cannot set a stack limit of $STACK_KIB KiB (ulimit -s $STACK_KIB)"
  exit 77
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec bash "$here/run-case.sh" "$@" bash "$here/small-stack.sh" --run
