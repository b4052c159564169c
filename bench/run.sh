#!/usr/bin/env bash
# The benchmark of a whole run on the largest case: six hydrograph files of
# 256 series and 128 accounting years, with 72 passed-over years (1729 step
# records) before the first accounting year, about 9.9 MB each. Builds the
# release tree, then for each of five cases writes its files, checks that a
# run succeeds and that the floor's volumes are the run's bit for bit, and
# times, each started by the launcher (bench/launch.cpp) without a shell and
# taking turns round by round:
#   - cat of the six files to /dev/null: reading the bytes once;
#   - floor (bench/floor.c): the least a run must do, in C: read the files,
#     form the same volumes bit for bit, and put a report of the size of the
#     run's in place durably (temporary, write, fsync, rename, folder fsync);
#   - the floor again without the report;
#   - a whole quelbrook run over the six cases (parameter file, accounting
#     points, six READSFI calls, the report);
#   - readsfi_bench: the six READSFI calls alone.
# For each it shows the median wall time of the rounds with their 10th and
# 90th percentiles, the peak resident memory and the page faults of a run,
# and the ratios of the run's time to cat's and to the floor's, formed round
# by round (the runs of a round follow one another, so that a change of the
# machine's load falls on both). A table of all cases ends the output.
#
# The cases: the large case written in large page-cache folios (one write per
# file) and in small ones (record by record), the unframed layout, and the
# passed-over part at 10 and 100 times the years, where the time may grow only
# with the bytes read and the memory not at all. The 100-fold case is 2.2 GB
# of files and takes fewer rounds.
#
# Where perf counts cycles, the CPU cycles in user and kernel mode are shown
# too: on a machine shared with other work they vary far less than wall times.
#
# Usage: bench/run.sh [RUNS] [WORKDIR]   (defaults: 31, /tmp/quelbrook-bench)
# QB_BENCH_BUILD names the build directory (default: build-bench in the tree).
# QB_BENCH_RUNS_100 is the number of rounds of the 100-fold case (default 11).
# QB_BENCH_SKIP_UNFRAMED=1 leaves out the unframed case, QB_BENCH_SKIP_100=1
# the 100-fold one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-31}"
work="${2:-/tmp/quelbrook-bench}"
build="${QB_BENCH_BUILD:-$root/build-bench}"
runs100="${QB_BENCH_RUNS_100:-11}"
skip_unframed="${QB_BENCH_SKIP_UNFRAMED:-0}"
skip100="${QB_BENCH_SKIP_100:-0}"

for n in "$runs" "$runs100"; do
  case "$n" in
    '' | *[!0-9]* | 0) echo "bench: RUNS and QB_BENCH_RUNS_100 must be positive numbers" >&2; exit 2 ;;
  esac
done
for flag in "$skip_unframed" "$skip100"; do
  case "$flag" in
    0 | 1) ;;
    *) echo "bench: QB_BENCH_SKIP_UNFRAMED and QB_BENCH_SKIP_100 must be 0 or 1" >&2; exit 2 ;;
  esac
done

cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quelbrook make_bench_case readsfi_bench launch floor >/dev/null
quelbrook="$build/quelbrook/quelbrook"
launch="$build/launch"
floor="$build/floor"

# perf stat succeeds on a machine without the counters too, and then prints
# "<not supported>" in place of the count.
have_perf=0
if command -v perf >/dev/null 2>&1 &&
  perf stat -x, -e cycles:u,cycles:k true 2>&1 >/dev/null | awk -F, '$1 !~ /^[0-9]+$/ { bad = 1 } END { exit bad || NR == 0 }'; then
  have_perf=1
fi
cycles() {
  local n="$1"
  shift
  perf stat -x, -r "$n" -e cycles:u,cycles:k "$@" 2>&1 >/dev/null |
    awk -F, '$3 ~ /cycles:u/ { u = $1 } $3 ~ /cycles:k/ { k = $1 }
             END { printf "%7.1f M user + %7.1f M kernel = %7.1f M", u / 1e6, k / 1e6, (u + k) / 1e6 }'
}

# The statistics of one case from the launcher's lines (--each): the lines of
# the case's own output, then its row of the table, each row marked "row".
# The percentiles are by nearest rank: with 10 rounds or fewer the 10th and
# 90th are the least and the greatest.
case_figures() {
  awk -v layout="$1" -v passed="$2" -v written="$3" -v bytes="$4" -v rounds="$5" '
    function sort(a, n,   i, j, x) {
      for (i = 2; i <= n; i++) {
        x = a[i]
        for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]
        a[j + 1] = x
      }
    }
    function rank(n, q,   k) { k = int(q * n); if (k < q * n) k++; return k < 1 ? 1 : k }
    # "median (p10-p90)" of the n values in v, with d decimals.
    function spread(v, n, d,   s, i, m) {
      for (i = 1; i <= n; i++) s[i] = v[i]
      sort(s, n)
      m = n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
      return sprintf("%." d "f (%." d "f-%." d "f)", m, s[rank(n, 0.1)], s[rank(n, 0.9)])
    }
    # The round-by-round ratios of command a to command b.
    function ratio(a, b,   v, i) {
      for (i = 1; i <= n; i++) v[i] = ms[a, i] / ms[b, i]
      return spread(v, n, 2)
    }
    function times(c,   v, i) {
      for (i = 1; i <= n; i++) v[i] = ms[c, i]
      return spread(v, n, 2)
    }
    function mib(c) { return sprintf("%.1f", peak[c] / 1024) }
    {
      c = $1
      peak[c] = $3
      faults[c] = $4
      n = NF - 4
      for (i = 1; i <= n; i++) ms[c, i] = $(i + 4)
    }
    END {
      show["cat"] = "cat of the six files"
      show["floor"] = "floor"
      show["floor0"] = "floor, no report"
      show["quelbrook"] = "quelbrook run"
      show["readsfi"] = "READSFI alone"
      split("cat floor floor0 quelbrook readsfi", order, " ")
      for (k = 1; k <= 5; k++) {
        c = order[k]
        printf "bench:   %-22s %-24s ms   peak %5s MiB   %6d page faults\n",
          show[c], times(c), mib(c), faults[c]
      }
      printf "bench:   quelbrook run / cat   = %s\n", ratio("quelbrook", "cat")
      printf "bench:   quelbrook run / floor = %s\n", ratio("quelbrook", "floor")
      printf "bench:   READSFI alone / floor, no report = %s\n", ratio("readsfi", "floor0")
      size = bytes >= 1e9 ? sprintf("%.2f GB", bytes / 1e9) : sprintf("%.1f MB", bytes / 1e6)
      printf "row %s | %s | %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s / %s / %s / %s |\n",
        layout, passed, written, size, rounds, times("cat"), times("floor"), times("floor0"),
        times("quelbrook"), times("readsfi"), ratio("quelbrook", "cat"),
        ratio("quelbrook", "floor"), ratio("readsfi", "floor0"),
        mib("cat"), mib("floor"), mib("quelbrook"), mib("readsfi")
    }'
}

rows=()
# One case: generate it in its own directory (in the layout given by the
# generator's options), sync its files so that their writeback is over before
# the timing, check that a run succeeds and that the floor forms its volumes
# bit for bit, then time the five commands with the launcher: W warm-up
# rounds, then R rounds of one run of each.
bench_case() {
  local layout="$1" factor="$2" rounds="$3" warmup="$4" dir="$work/$5"
  shift 5
  local years=$((72 * factor)) written="record by record: small folios"
  case " $* " in *" --one-write "*) written="in one write each: large folios" ;; esac
  local passed="$years ($factor x)"
  local title="$layout, $years passed-over years ($factor x), files written $written"
  # Each step returns on failure: under "if !" the caller's set -e is off here.
  mkdir -p "$dir" || return 1
  "$build/make_bench_case" "$@" "$dir" "$years" || return 1
  local files=("$dir"/case{1,2,3,4,5,6}.hyd)
  sync "${files[@]}" || return 1
  if ! (cd "$dir" && "$quelbrook" --table table.csv bench.par) >"$dir/console.txt" 2>&1; then
    echo "bench: $title: the quelbrook run failed:" >&2
    tail -5 "$dir/console.txt" >&2
    return 1
  fi
  if grep -q 'warning' "$dir/console.txt"; then
    echo "bench: $title: the quelbrook run gave warnings (in $dir/console.txt):" >&2
    grep 'warning' "$dir/console.txt" | head -3 >&2
    return 1
  fi
  local report_bytes floor_opts=()
  report_bytes=$(stat -c %s "$dir/bench.htm") || return 1
  case " $* " in *" --unframed "*) floor_opts=(--unframed) ;; esac
  local floor_total readsfi_total
  floor_total=$("$floor" "${floor_opts[@]}" --check "$dir/table.csv" "$dir" "$years" "$report_bytes" 2>"$dir/floor-check.txt") || {
    echo "bench: $title: the floor's volumes are not the run's:" >&2
    head -5 "$dir/floor-check.txt" >&2
    return 1
  }
  readsfi_total=$("$build/readsfi_bench" "$dir" "$years") || return 1
  if [ "$floor_total" != "$readsfi_total" ]; then
    echo "bench: $title: the floor's sum of all volumes is $floor_total, READSFI's $readsfi_total" >&2
    return 1
  fi
  local bytes
  bytes=$(stat -c %s "${files[@]}" | awk '{ s += $1 } END { printf "%d", s }')

  echo "bench: $title"
  echo "bench:   $(awk -v b="$bytes" 'BEGIN { if (b >= 1e9) printf "%.2f GB", b / 1e9; else printf "%.1f MB", b / 1e6 }') in six files;" \
    "$((1 + 24 * years)) step records passed over in each; $rounds rounds"
  echo "bench:   the floor's $(grep -o '^floor: [0-9]* volumes' "$dir/floor-check.txt" | cut -d' ' -f2) volumes are" \
    "the run's bit for bit (their sum $floor_total, as READSFI's); a report of $report_bytes bytes"
  local out
  if ! out=$("$launch" --runs "$rounds" --warmup "$warmup" --each \
    --cmd cat -- cat "${files[@]}" \
    --cmd floor -- "$floor" "${floor_opts[@]}" "$dir" "$years" "$report_bytes" \
    --cmd floor0 -- "$floor" "${floor_opts[@]}" "$dir" "$years" 0 \
    --cmd quelbrook --dir "$dir" -- "$quelbrook" bench.par \
    --cmd readsfi -- "$build/readsfi_bench" "$dir" "$years"); then
    echo "bench: $title: a timed run failed" >&2
    return 1
  fi
  local figures
  figures=$(case_figures "$layout" "$passed" "$written" "$bytes" "$rounds" <<<"$out") || return 1
  grep -v '^row ' <<<"$figures"
  rows+=("$(grep '^row ' <<<"$figures" | cut -c5-)")
  if [ "$have_perf" = 1 ]; then
    printf 'bench:   cycles, %-22s %s\n' "cat" "$(cycles "$rounds" cat "${files[@]}")"
    printf 'bench:   cycles, %-22s %s\n' "floor" "$(cycles "$rounds" "$floor" "${floor_opts[@]}" "$dir" "$years" "$report_bytes")"
    printf 'bench:   cycles, %-22s %s\n' "quelbrook run" "$(cd "$dir" && cycles "$rounds" "$quelbrook" bench.par)"
    printf 'bench:   cycles, %-22s %s\n' "READSFI alone" "$(cycles "$rounds" "$build/readsfi_bench" "$dir" "$years")"
  fi
}

mkdir -p "$work"
echo "bench: $(nproc) cores, $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
  "Linux $(uname -r), $(df -T "$work" | awk 'NR == 2 { print $2 }') at $work;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "bench: how a file was written sets the sizes of the page-cache folios that hold it for as"
echo "bench: long as it stays cached: written in one write, it sits in large folios (up to 2 MiB);"
echo "bench: written record by record, as the hydrograph writer hands whole records to the kernel"
echo "bench: (about 64 KB a write, at offsets that are no multiple of the page), in small ones."
echo "bench: Every reader is slower on small folios, cat and the floor too: more page faults and"
echo "bench: more pages to map or copy. So each case says how its files were written, and the"
echo "bench: large case is timed both ways."
bench_case framed 1 "$runs" 3 large --one-write
bench_case framed 1 "$runs" 3 small
if [ "$skip_unframed" = 0 ]; then
  if ! bench_case unframed 1 "$runs" 3 unframed --unframed --one-write; then
    echo "bench: (QB_BENCH_SKIP_UNFRAMED=1 leaves the unframed case out)" >&2
    exit 1
  fi
fi
bench_case framed 10 "$runs" 3 skip10 --one-write
if [ "$skip100" = 0 ]; then
  if ! bench_case framed 100 "$runs100" 1 skip100 --one-write; then
    echo "bench: (QB_BENCH_SKIP_100=1 leaves the 100-fold case out)" >&2
    exit 1
  fi
fi

echo
echo "Wall times in ms and ratios: the median of the rounds (10th to 90th percentile); the"
echo "ratios are formed round by round. Peak resident memory in MiB."
echo
echo "| layout | passed-over years | files written | input | rounds | \`cat\` | floor | floor, no report | quelbrook run | \`READSFI\` alone | run / \`cat\` | run / floor | \`READSFI\` / floor, no report | peak: \`cat\` / floor / run / \`READSFI\` |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
printf '| %s\n' "${rows[@]}"
echo
echo "bench: $(date +%Y-%m-%d), $SECONDS s in all; load average $(cut -d' ' -f1-3 /proc/loadavg)"
