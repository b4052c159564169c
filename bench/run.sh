#!/usr/bin/env bash
# The benchmark of a whole run on the largest case: six hydrograph files of
# 256 series and 128 accounting years, with 72 passed-over years (1729 step
# records) before the first accounting year, about 9.5 MiB each. Builds the
# release tree, writes the case, then times
#   - cat of the six files to /dev/null (the floor: reading the bytes once),
#   - a whole quelbrook run over the six cases (parameter file, accounting
#     points, six READSFI calls, the report),
#   - readsfi_bench: the six READSFI calls alone,
# each as the median wall time of several warm runs taken in turn, with the peak resident
# memory of each and the ratio of the run's time to cat's. A second case with
# ten times as many passed-over years (17281 records) shows that the time
# grows only with the bytes that must be read and the memory not at all.
# Where perf works, the CPU cycles in user and kernel mode are shown too: on
# a machine shared with other work they vary far less than wall times do.
#
# Usage: bench/run.sh [RUNS] [WORKDIR]   (defaults: 31, /tmp/quelbrook-bench)
# QB_BENCH_BUILD names the build directory (default: build-bench in the tree).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-31}"
work="${2:-/tmp/quelbrook-bench}"
build="${QB_BENCH_BUILD:-$root/build-bench}"

case "$runs" in
  '' | *[!0-9]* | 0) echo "bench: RUNS must be a positive number" >&2; exit 2 ;;
esac

cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quelbrook make_bench_case readsfi_bench >/dev/null
quelbrook="$build/quelbrook/quelbrook"

# Peak resident memory in KiB of one run of a command: /usr/bin/time where it
# is installed, else the child's getrusage through python3.
if [ -x /usr/bin/time ]; then
  peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
elif command -v python3 >/dev/null 2>&1; then
  peak_kib() {
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  }
else
  peak_kib() { echo "?"; }
fi

# Median wall times, in milliseconds, of $runs warm runs of each of the
# commands named (functions without arguments), one line each in the order
# given. The runs take turns, one of each command per round, so that a change
# of the machine's load during the measurement falls on all of them alike.
medians_ms() {
  local i f start end times
  times=$(mktemp)
  for ((i = 0; i < runs; i++)); do
    for f in "$@"; do
      start=$EPOCHREALTIME
      "$f" >/dev/null 2>&1
      end=$EPOCHREALTIME
      echo "$f $start $end"
    done
  done >"$times"
  for f in "$@"; do
    awk -v f="$f" '$1 == f { printf "%.3f\n", ($3 - $2) * 1000 }' "$times" | sort -n |
      awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
  done
  rm -f "$times"
}

have_perf=0
if command -v perf >/dev/null 2>&1 && perf stat -e cycles:u true >/dev/null 2>&1; then
  have_perf=1
fi
cycles() {
  perf stat -x, -r "$runs" -e cycles:u,cycles:k "$@" 2>&1 >/dev/null |
    awk -F, '$3 ~ /cycles:u/ { u = $1 } $3 ~ /cycles:k/ { k = $1 }
             END { printf "%7.1f M user + %7.1f M kernel = %7.1f M", u / 1e6, k / 1e6, (u + k) / 1e6 }'
}

# One case: generate it in its own directory, check that a run succeeds,
# warm the page cache, then time and measure.
bench_case() {
  local title="$1" years="$2" dir="$work/$3"
  mkdir -p "$dir"
  "$build/make_bench_case" "$dir" "$years"
  local files=("$dir"/case{1,2,3,4,5,6}.hyd)
  run_cat() { cat "${files[@]}"; }
  run_quelbrook() { (cd "$dir" && "$quelbrook" bench.par); }
  run_readsfi() { "$build/readsfi_bench" "$dir" "$years"; }
  if ! run_quelbrook >"$dir/console.txt" 2>&1; then
    echo "bench: the quelbrook run failed:" >&2
    tail -5 "$dir/console.txt" >&2
    exit 1
  fi
  run_readsfi >/dev/null
  for _ in 1 2 3; do
    run_cat >/dev/null
    run_quelbrook >/dev/null 2>&1
  done

  echo "bench: $title"
  echo "bench:   $(du -ch "${files[@]}" | tail -1 | cut -f1)B in six files, $((1 + 24 * years)) step records passed over in each"
  local cat_ms run_ms rd_ms
  { read -r cat_ms; read -r run_ms; read -r rd_ms; } < <(medians_ms run_cat run_quelbrook run_readsfi)
  printf 'bench:   %-30s %9s ms   peak %6s KiB\n' \
    "cat of the six files" "$cat_ms" "$(peak_kib cat "${files[@]}")" \
    "quelbrook run" "$run_ms" "$(cd "$dir" && peak_kib "$quelbrook" bench.par)" \
    "READSFI alone" "$rd_ms" "$(peak_kib "$build/readsfi_bench" "$dir" "$years")"
  awk -v a="$run_ms" -v b="$cat_ms" 'BEGIN { printf "bench:   quelbrook run / cat = %.2f\n", a / b }'
  if [ "$have_perf" = 1 ]; then
    printf 'bench:   cycles, %-22s %s\n' "cat" "$(cycles cat "${files[@]}")"
    printf 'bench:   cycles, %-22s %s\n' "quelbrook run" "$(cd "$dir" && cycles "$quelbrook" bench.par)"
    printf 'bench:   cycles, %-22s %s\n' "READSFI alone" "$(cycles "$build/readsfi_bench" "$dir" "$years")"
  fi
}

echo "bench: median of $runs warm runs on $(nproc) cores"
bench_case "the large case: 72 passed-over years" 72 large
bench_case "ten times the passed-over years: 720" 720 skip10
