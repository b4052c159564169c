#!/usr/bin/env bash
# fuzz/run.sh [SECONDS] [TARGET...]: builds the fuzz preset (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each fuzz target
# for SECONDS (default 30), several at a time (FUZZ_JOBS, default half the
# cores, at most 4). Seeds: fuzz/corpus/<target>/ and what fuzz/make_seeds.py
# makes from descriptions and from the test fixtures. Each target's growing
# corpus, its log and any finding stay under build/fuzz/fuzz-run/. Fails when
# any target has a finding. FUZZ_BUILD=DIR uses an already configured build
# directory instead of the preset's.
set -euo pipefail

# The whole script is one function, read in full before it runs, so that an
# edit of this file cannot change a run that has already started.
main() {
  cd "$(dirname "$0")/.."

  seconds=${1:-30}
  [ $# -gt 0 ] && shift
  targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
  fi
  cores=$(nproc)
  jobs=${FUZZ_JOBS:-$(( cores / 2 > 4 ? 4 : (cores / 2 < 1 ? 1 : cores / 2) ))}

  if [ -n "${FUZZ_BUILD:-}" ]; then
    build=$FUZZ_BUILD
  else
    build=build/fuzz
    cmake --preset fuzz >/dev/null
  fi
  cmake --build "$build" --target "${targets[@]}" quelbrook-hyd
  work=$build/fuzz-run

  mkdir -p "$work/corpus" "$work/logs" "$work/findings"
  rm -rf "$work/seeds"
  python3 fuzz/make_seeds.py "$work/seeds" "$build/tools/quelbrook-hyd"

  export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

  run_one() {
    local t=$1
    local dirs=("$work/corpus/$t")
    mkdir -p "$work/corpus/$t"
    [ -d "fuzz/corpus/$t" ] && dirs+=("fuzz/corpus/$t")
    [ -d "$work/seeds/$t" ] && dirs+=("$work/seeds/$t")
    local rc=0
    rm -f "$work/logs/$t.rc"
    "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/findings/$t-" -print_final_stats=1 "${dirs[@]}" \
      >"$work/logs/$t.log" 2>&1 || rc=$?
    echo "$rc" >"$work/logs/$t.rc"
  }

  echo "== fuzzing ${#targets[@]} targets for ${seconds} s each, ${jobs} at a time"
  running=0
  for t in "${targets[@]}"; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true

  # A target that crashed leaves its scratch directory behind.
  for d in /dev/shm/qbfuzz-* /tmp/qbfuzz-*; do
    [ -d "$d" ] || continue
    pid=${d##*-}
    kill -0 "$pid" 2>/dev/null || rm -rf "$d"
  done

  failed=0
  printf '%-22s %8s %12s %10s  %s\n' target seconds executions exec/s result
  for t in "${targets[@]}"; do
    log="$work/logs/$t.log"
    rc=$(cat "$work/logs/$t.rc" 2>/dev/null || echo 99)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    result=ok
    if [ "$rc" != 0 ]; then
      result="FINDING (exit $rc): $(grep -m1 -E 'SUMMARY|ERROR:' "$log" || echo "see $log")"
      failed=1
    fi
    printf '%-22s %8s %12s %10s  %s\n' "$t" "$seconds" "${execs:-?}" "${rate:-?}" "$result"
  done
  if [ "$failed" -ne 0 ]; then
    echo "findings and logs: $work/findings/ $work/logs/"
    exit 1
  fi
}

main "$@"; exit
