#!/usr/bin/env bash
# The benchmark of a whole run on the largest case: six hydrograph files of
# 256 series and 128 accounting years, with 72 passed-over years (1729 step
# records) before the first accounting year, about 9.5 MiB each. Builds the
# release tree, writes the case, then times
#   - cat of the six files to /dev/null (the floor: reading the bytes once),
#   - a whole quelbrook run over the six cases (parameter file, accounting
#     points, six READSFI calls, the report),
#   - readsfi_bench: the six READSFI calls alone,
# each started by the launcher (bench/launch.cpp) without a shell: the median
# wall time of several warm runs taken in turn, the peak resident memory of
# each, and the ratios of the run's and READSFI's times to cat's. A second
# case with ten times as many passed-over years (17281 records) shows that the
# time grows only with the bytes that must be read and the memory not at all.
# A third is the large case again in the unframed layout (no record lengths).
# Where perf works, the CPU cycles in user and kernel mode are shown too: on
# a machine shared with other work they vary far less than wall times do.
# Last, quelbrook-hyd from-obs of two observation tables (12 and 60 MB) shows
# that its peak memory does not grow with the table.
#
# Usage: bench/run.sh [RUNS] [WORKDIR]   (defaults: 31, /tmp/quelbrook-bench)
# QB_BENCH_BUILD names the build directory (default: build-bench in the tree).
# QB_BENCH_SKIP_UNFRAMED=1 leaves out the unframed case.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-31}"
work="${2:-/tmp/quelbrook-bench}"
build="${QB_BENCH_BUILD:-$root/build-bench}"
skip_unframed="${QB_BENCH_SKIP_UNFRAMED:-0}"

case "$runs" in
  '' | *[!0-9]* | 0) echo "bench: RUNS must be a positive number" >&2; exit 2 ;;
esac
case "$skip_unframed" in
  0 | 1) ;;
  *) echo "bench: QB_BENCH_SKIP_UNFRAMED must be 0 or 1" >&2; exit 2 ;;
esac

cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quelbrook quelbrook-hyd make_bench_case readsfi_bench launch >/dev/null
quelbrook="$build/quelbrook/quelbrook"
quelbrook_hyd="$build/quelbrook/tools/quelbrook-hyd"
launch="$build/launch"

# perf stat succeeds on a machine without the counters too, and then prints
# "<not supported>" in place of the count.
have_perf=0
if command -v perf >/dev/null 2>&1 &&
  perf stat -x, -e cycles:u,cycles:k true 2>&1 >/dev/null | awk -F, '$1 !~ /^[0-9]+$/ { bad = 1 } END { exit bad || NR == 0 }'; then
  have_perf=1
fi
cycles() {
  perf stat -x, -r "$runs" -e cycles:u,cycles:k "$@" 2>&1 >/dev/null |
    awk -F, '$3 ~ /cycles:u/ { u = $1 } $3 ~ /cycles:k/ { k = $1 }
             END { printf "%7.1f M user + %7.1f M kernel = %7.1f M", u / 1e6, k / 1e6, (u + k) / 1e6 }'
}

# One case: generate it in its own directory (in the layout given by the
# generator's options, if any), check that a run succeeds, then time and
# measure the three commands with the launcher: three warm-up rounds, then
# $runs rounds of one run of each.
bench_case() {
  local title="$1" years="$2" dir="$work/$3"
  shift 3
  # Each step returns on failure: under "if !" the caller's set -e is off here.
  mkdir -p "$dir" || return 1
  "$build/make_bench_case" "$@" "$dir" "$years" || return 1
  local files=("$dir"/case{1,2,3,4,5,6}.hyd)
  if ! (cd "$dir" && "$quelbrook" bench.par) >"$dir/console.txt" 2>&1; then
    echo "bench: $title: the quelbrook run failed:" >&2
    tail -5 "$dir/console.txt" >&2
    return 1
  fi

  echo "bench: $title"
  echo "bench:   $(du -ch "${files[@]}" | tail -1 | cut -f1)B in six files, $((1 + 24 * years)) step records passed over in each"
  local out
  if ! out=$("$launch" --runs "$runs" --warmup 3 \
    --cmd cat -- cat "${files[@]}" \
    --cmd quelbrook --dir "$dir" -- "$quelbrook" bench.par \
    --cmd readsfi -- "$build/readsfi_bench" "$dir" "$years"); then
    echo "bench: $title: a timed run failed" >&2
    return 1
  fi
  local name ms kib cat_ms run_ms rd_ms cat_kib run_kib rd_kib
  while read -r name ms kib; do
    case "$name" in
      cat) cat_ms=$ms cat_kib=$kib ;;
      quelbrook) run_ms=$ms run_kib=$kib ;;
      readsfi) rd_ms=$ms rd_kib=$kib ;;
    esac
  done <<<"$out"
  printf 'bench:   %-30s %9s ms   peak %6s KiB\n' \
    "cat of the six files" "$cat_ms" "$cat_kib" \
    "quelbrook run" "$run_ms" "$run_kib" \
    "READSFI alone" "$rd_ms" "$rd_kib"
  awk -v a="$run_ms" -v r="$rd_ms" -v b="$cat_ms" \
    'BEGIN { printf "bench:   quelbrook run / cat = %.2f, READSFI alone / cat = %.2f\n", a / b, r / b }'
  if [ "$have_perf" = 1 ]; then
    printf 'bench:   cycles, %-22s %s\n' "cat" "$(cycles cat "${files[@]}")"
    printf 'bench:   cycles, %-22s %s\n' "quelbrook run" "$(cd "$dir" && cycles "$quelbrook" bench.par)"
    printf 'bench:   cycles, %-22s %s\n' "READSFI alone" "$(cycles "$build/readsfi_bench" "$dir" "$years")"
  fi
}

echo "bench: median of $runs warm runs on $(nproc) cores"
bench_case "the large case: 72 passed-over years" 72 large
bench_case "ten times the passed-over years: 720" 720 skip10
if [ "$skip_unframed" = 0 ]; then
  if ! bench_case "the large case, unframed" 72 large-unframed --unframed; then
    echo "bench: (QB_BENCH_SKIP_UNFRAMED=1 leaves the unframed case out)" >&2
    exit 1
  fi
fi

# quelbrook-hyd from-obs of a large observation table: it is read and written
# one time record at a time, so its peak memory does not grow with the table.
# Three runs, the memory being the point.
obs_case() {
  local title="$1" lines="$2" dir="$work/obs-$2"
  mkdir -p "$dir" || return 1
  awk -v lines="$lines" 'BEGIN {
    printf "time"
    for (k = 1; k <= 200; k++) printf ",OBS_%03d", k
    printf "\n"
    for (t = 1; t <= lines; t++) {
      printf "%d", t * 15
      for (k = 1; k <= 200; k++) printf ",%.8f", -190593.894 + t * 0.25 + k
      printf "\n"
    }
  }' >"$dir/table.csv" || return 1
  local out
  if ! out=$("$launch" --runs 3 --warmup 1 --dir "$dir" \
    --cmd from-obs -- "$quelbrook_hyd" from-obs table.csv table.hyd); then
    echo "bench: $title: a timed run failed" >&2
    return 1
  fi
  local name ms kib
  read -r name ms kib <<<"$out"
  echo "bench: $title"
  echo "bench:   $(du -h "$dir/table.csv" | cut -f1)B of CSV, 200 observations, $lines times"
  printf 'bench:   %-30s %9s ms   peak %6s KiB\n' "quelbrook-hyd from-obs" "$ms" "$kib"
}
obs_case "from-obs of an observation table" 4000
obs_case "from-obs of a table five times as long" 20000
