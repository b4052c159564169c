#!/usr/bin/env bash
# Benchmark of the reading phase on the largest case: six hydrograph files of
# 256 series, 128 accounting years and 1729 passed-over step records (about
# 9.5 MiB each). Builds the release tree, writes the case, then times
#   - cat of the six files to /dev/null (the floor: reading the bytes once),
#   - a whole quelbrook run over the six cases (parameter file, accounting
#     points, six READSFI calls, the report),
#   - readsfi_bench: the six READSFI calls alone,
# each as the median wall time of several warm runs, and the peak resident
# memory of each from /usr/bin/time -v. Where perf is installed, the CPU
# cycles in user and kernel mode are shown too: on a machine shared with other
# work they vary far less than wall times do.
#
# Usage: bench/run.sh [RUNS] [WORKDIR]   (defaults: 21, /tmp/quelbrook-bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-21}"
work="${2:-/tmp/quelbrook-bench}"
build="$root/build-bench"

if [ ! -x /usr/bin/time ]; then
  echo "bench: /usr/bin/time is missing (apt-get install time)" >&2
  exit 1
fi

cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quelbrook make_bench_case readsfi_bench >/dev/null

mkdir -p "$work"
"$build/make_bench_case" "$work"
files=("$work"/case{1,2,3,4,5,6}.hyd)
du -ch "${files[@]}" | tail -1 | sed 's/^/bench: hydrograph files: /'

# Median of the wall times, in milliseconds, of $runs runs of the command.
median_ms() {
  local i start end
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    echo "$start $end"
  done | awk '{ printf "%.3f\n", ($2 - $1) * 1000 }' | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

run_cat() { cat "${files[@]}"; }
run_quelbrook() { (cd "$work" && "$build/quelbrook/quelbrook" bench.par); }
run_readsfi() { "$build/readsfi_bench" "$work"; }

# A whole run must succeed before it is timed.
if ! (cd "$work" && "$build/quelbrook/quelbrook" bench.par >"$work/console.txt" 2>&1); then
  echo "bench: the quelbrook run failed:" >&2
  tail -5 "$work/console.txt" >&2
  exit 1
fi
"$build/readsfi_bench" "$work" >/dev/null

# Warm the page cache.
for _ in 1 2 3; do run_cat >/dev/null; done

cat_ms=$(median_ms run_cat)
run_ms=$(median_ms run_quelbrook)
rd_ms=$(median_ms run_readsfi)
echo "bench: median of $runs warm runs"
printf 'bench: %-34s %9s ms\n' "cat of the six files" "$cat_ms" \
  "quelbrook run, six cases" "$run_ms" "READSFI alone, six cases" "$rd_ms"
printf 'bench: %-34s %9s KiB\n' "peak memory, cat" "$(peak_kib cat "${files[@]}")" \
  "peak memory, quelbrook run" "$(cd "$work" && peak_kib "$build/quelbrook/quelbrook" bench.par)" \
  "peak memory, READSFI alone" "$(peak_kib "$build/readsfi_bench" "$work")"
awk -v a="$run_ms" -v b="$cat_ms" 'BEGIN { printf "bench: quelbrook run / cat = %.2f\n", a / b }'

if command -v perf >/dev/null 2>&1 && perf stat -e cycles:u true >/dev/null 2>&1; then
  cycles() {
    perf stat -x, -r "$runs" -e cycles:u,cycles:k "$@" 2>&1 >/dev/null |
      awk -F, '$3 ~ /cycles:u/ { u = $1 } $3 ~ /cycles:k/ { k = $1 }
               END { printf "%7.1f M user + %7.1f M kernel = %7.1f M", u / 1e6, k / 1e6, (u + k) / 1e6 }'
  }
  printf 'bench: cycles, %-26s %s\n' "cat" "$(cycles cat "${files[@]}")"
  printf 'bench: cycles, %-26s %s\n' "quelbrook run" "$(cd "$work" && cycles "$build/quelbrook/quelbrook" bench.par)"
  printf 'bench: cycles, %-26s %s\n' "READSFI alone" "$(cycles "$build/readsfi_bench" "$work")"
fi
