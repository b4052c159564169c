#!/usr/bin/env bash
# examples/demo/run-demo.sh - build quelbrook, make the demo's hydrograph files, run the demo.
#
# Usage, from anywhere: bash examples/demo/run-demo.sh [OUTPUT_DIR]
#
# In a checkout it installs with apt-get what the build needs and this
# machine lacks (CMake, Ninja, g++; scripts/need.sh says how), configures and
# builds quelbrook and quelbrook-hyd in build/demo-build (a Release build
# without tests), writes the demo's five hydrograph tables with hydrographs.awk, turns them
# into hydrograph files with `quelbrook-hyd from-csv`, and runs quelbrook on
# demo.par in OUTPUT_DIR (default build/demo), asking also for the CSV table
# and the chart page. Prints where the report, the table, the chart and the
# term files are. Running it again rebuilds only what changed and replaces
# the outputs. With QB_DEMO_QUELBROOK and QB_DEMO_HYD set to the two programs
# it builds and installs nothing and uses those (the test of the demo does),
# started through QB_DEMO_EMULATOR (a command and its arguments) when that is
# set.
#
# Installed with the programs (the Debian package, cmake --install: the
# folder share/doc/quelbrook/examples/demo) it builds nothing: it runs the
# installed quelbrook and quelbrook-hyd (those of the install's bin folder,
# else those on PATH) and writes into OUTPUT_DIR, by default quelbrook-demo
# in the working directory.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
cases=(reference upland valley mound lining)
emulator=()
read -r -a emulator <<<"${QB_DEMO_EMULATOR:-}"
checkout=0
if [ -f "$root/scripts/need.sh" ] && [ -f "$root/CMakeLists.txt" ]; then
  checkout=1
  . "$root/scripts/need.sh"
  out=${1:-$root/build/demo}
else
  out=${1:-quelbrook-demo}
fi

# The installed program NAME: the one in the bin folder of the install this
# script belongs to (PREFIX/share/doc/quelbrook/examples/demo), else the one
# on PATH.
installed() {
  local beside=$here/../../../../../bin/$1
  if [ -x "$beside" ]; then
    echo "$(cd "$(dirname "$beside")" && pwd)/$1"
  elif command -v "$1" >/dev/null 2>&1; then
    command -v "$1"
  else
    echo "run-demo.sh: $1 is neither in $(dirname "$beside") nor on PATH: install quelbrook first" >&2
    exit 1
  fi
}

if [ -n "${QB_DEMO_QUELBROOK:-}" ] && [ -n "${QB_DEMO_HYD:-}" ]; then
  # quelbrook runs from inside the output folder: make the paths absolute.
  quelbrook=$(cd "$(dirname "$QB_DEMO_QUELBROOK")" && pwd)/$(basename "$QB_DEMO_QUELBROOK")
  hyd=$(cd "$(dirname "$QB_DEMO_HYD")" && pwd)/$(basename "$QB_DEMO_HYD")
elif [ "$checkout" -eq 0 ]; then
  quelbrook=$(installed quelbrook)
  hyd=$(installed quelbrook-hyd)
else
  build=${QB_DEMO_BUILD:-$root/build/demo-build}
  qb_need cmake ninja-build g++
  qb_need_cmake_3_25
  if [ ! -f "$build/CMakeCache.txt" ]; then
    generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_TESTS=OFF
  fi
  cmake --build "$build" --target quelbrook quelbrook-hyd -j "$(nproc 2>/dev/null || echo 2)"
  quelbrook=$build/quelbrook
  hyd=$build/tools/quelbrook-hyd
fi

# awk writes the hydrograph tables; Debian and Ubuntu come with mawk.
if ! command -v awk >/dev/null 2>&1; then
  if [ "$checkout" -eq 1 ]; then
    qb_need mawk
  else
    echo "run-demo.sh: awk writes the demo's hydrograph tables and there is none: install mawk or gawk" >&2
    exit 1
  fi
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
cp "$here/demo.par" "$here/points.txt" "$out/"
for c in "${cases[@]}"; do
  awk -v case="$c" -f "$here/hydrographs.awk" >"$out/$c.csv"
  # Times are in days (time-unit code 4), flows in cubic feet per day.
  "${emulator[@]}" "$hyd" from-csv --itmuni 4 "$out/$c.csv" "$out/$c.hyd"
done

echo "== quelbrook --table demo-table.csv --chart demo-chart.html demo.par (console log also in $out/console.txt)"
(cd "$out" && "${emulator[@]}" "$quelbrook" --table demo-table.csv --chart demo-chart.html demo.par) | tee "$out/console.txt"

echo
echo "Report:     $out/demo-report.htm"
echo "Table:      $out/demo-table.csv"
echo "Chart:      $out/demo-chart.html"
echo "Term files: ${cases[*]/%/.trm} (in $out)"
