#!/usr/bin/env bash
# tests/driver/memory_limit.sh - a run under tight address-space limits.
#
# Usage: memory_limit.sh QUELBROOK QUELBROOK_HYD CASE_INPUT
#
# Runs quelbrook on a golden case's inputs (CASE_INPUT, its hydrograph files
# made with quelbrook-hyd from-csv) under `ulimit -v` limits from 1 MiB up,
# 8 KiB apart, until a run succeeds. Under the lowest limits the program
# cannot be loaded at all (the loader fails with status 127, or the process
# dies before it is set up), with nothing on standard output; from the first
# limit under which the program speaks, every run says "not enough memory"
# and ends with status 2, or succeeds: never does the runtime end it (an
# abort, a signal), nor does it end with another status.
set -uo pipefail
quelbrook=$1
hyd=$2
input=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/quelbrook-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$input/." "$work/"
for csv in "$work"/*.csv; do
  "$hyd" from-csv "$csv" "${csv%.csv}" || exit 1
done
cd "$work" || exit 1

failed=0
started=0
for ((limit = 1024; limit <= 65536; limit += 8)); do
  (ulimit -v "$limit" && exec "$quelbrook" run.par) >out.txt 2>err.txt </dev/null
  status=$?
  case "$status" in
    0)
      echo "PASS: the run succeeds from a limit of $limit KiB; $started limits below it" \
        "started the program and ended in \"not enough memory\""
      exit "$failed"
      ;;
    127 | 139)
      if [ "$started" -gt 0 ] || [ -s out.txt ]; then
        echo "FAIL: limit $limit KiB: status $status where the program runs under lower limits:"
        tail -3 err.txt
        failed=1
      fi
      ;;
    2)
      started=$((started + 1))
      if ! grep -q "not enough memory" err.txt; then
        echo "FAIL: limit $limit KiB: status 2 without \"not enough memory\":"
        tail -3 err.txt
        failed=1
      fi
      ;;
    *)
      echo "FAIL: limit $limit KiB: status $status:"
      tail -3 err.txt
      failed=1
      ;;
  esac
done
echo "FAIL: no run succeeded under a limit of 64 MiB"
exit 1
