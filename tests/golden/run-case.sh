#!/usr/bin/env bash
# tests/golden/run-case.sh - runs one golden whole-run case.
#
# Usage: run-case.sh CASE_DIR QUELBROOK QUELBROOK_HYD KEEP_DIR [EMULATOR...]
#
# The case's input/ is copied to a fresh directory, every NAME.csv there is
# made into the hydrograph file NAME with `quelbrook-hyd from-csv`, and
# quelbrook runs there on run.par (under `ulimit -f N` when the case has a
# file named limit holding N, in KiB; after the options in the case's file
# args, one argument a line, when it has one). Then the exit status, the standard
# output and every file of expected/files/ are compared byte for byte
# (CR LF included), and every file the run created or changed must be one of
# expected/files/: a stray temporary or an unexpected output fails the case.
# A failing case prints readable diffs and is kept in KEEP_DIR/<case>.
# Programs of another system (the Windows build) run through EMULATOR (a
# command and its arguments, such as wine); the expected files are the same.
# A case that cannot apply there (a file-size limit is POSIX's) is skipped
# with exit status 77, as is a case whose file `system` says `windows` (its
# parameter file holds Windows paths) where there is no emulator. A case with
# a file `drive_c` runs in C:\qb-golden\<case> of wine's drive C, the folder
# QB_GOLDEN_DRIVE_C names (the build sets it), so that its parameter file can
# name its files by drive letter. input/ and expected/files/ may hold
# folders: every file below them counts, by its path.
set -uo pipefail

if [ $# -lt 4 ]; then
  echo "usage: $0 CASE_DIR QUELBROOK QUELBROOK_HYD KEEP_DIR [EMULATOR...]" >&2
  exit 2
fi
case_dir=$(cd "$1" && pwd)
# The programs run from inside the case's directory: make their paths absolute.
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
quelbrook=$(absolute "$2")
hyd=$(absolute "$3")
keep_dir=$4
shift 4
emulator=("$@")
name=$(basename "$case_dir")

if [ ${#emulator[@]} -gt 0 ] && [ -f "$case_dir/limit" ]; then
  echo "SKIP: $name: a file-size limit (ulimit -f) has no counterpart for the emulated program"
  exit 77
fi

system=any
[ -f "$case_dir/system" ] && system=$(tr -d '[:space:]' <"$case_dir/system")
if [ "$system" = windows ] && [ ${#emulator[@]} -eq 0 ]; then
  echo "SKIP: $name: its parameter file holds Windows paths, for the Windows build"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quelbrook-golden-$name.XXXXXX")
work=$scratch/work
out=$scratch/out
if [ -f "$case_dir/drive_c" ]; then
  if [ -z "${QB_GOLDEN_DRIVE_C:-}" ] || [ ! -d "$QB_GOLDEN_DRIVE_C" ]; then
    rm -rf "$scratch"
    echo "SKIP: $name: runs on wine's drive C, and QB_GOLDEN_DRIVE_C names none"
    exit 77
  fi
  work=$QB_GOLDEN_DRIVE_C/qb-golden/$name
  rm -rf "$work"
fi
mkdir -p "$work" "$out"
trap 'rm -rf "$scratch" "$work"' EXIT

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Shows two files' difference with CR as ^M, at most 60 lines of it.
show_diff() {
  diff -u --label "expected/$3" --label "actual/$3" "$1" "$2" | cat -v | head -n 60
}

# One line per regular file under the run directory: its checksum and path.
snapshot() {
  (cd "$work" && find . -type f -print0 | xargs -0 -r sha256sum) | LC_ALL=C sort
}

cp -R "$case_dir/input/." "$work/"
while IFS= read -r -d '' csv; do
  if ! "${emulator[@]}" "$hyd" from-csv "$csv" "${csv%.csv}" >"$out/from-csv.log" 2>&1; then
    cat "$out/from-csv.log"
    fail "$name: quelbrook-hyd from-csv ${csv#"$work"/} failed"
  fi
done < <(find "$work" -name '*.csv' -type f -print0 | LC_ALL=C sort -z)
snapshot >"$out/before"

limit=""
[ -f "$case_dir/limit" ] && limit=$(tr -d '[:space:]' <"$case_dir/limit")
args=()
[ -f "$case_dir/args" ] && mapfile -t args <"$case_dir/args"
(
  cd "$work" || exit 125
  if [ -n "$limit" ]; then ulimit -f "$limit" || exit 125; fi
  exec "${emulator[@]}" "$quelbrook" "${args[@]}" run.par
) >"$out/stdout" 2>"$out/stderr" </dev/null
status=$?
echo "$status" >"$out/status"

expected_status=$(tr -d '[:space:]' <"$case_dir/expected/status")
if [ "$status" != "$expected_status" ]; then
  fail "$name: exit status $status, expected $expected_status"
fi
if ! cmp -s "$case_dir/expected/stdout" "$out/stdout"; then
  fail "$name: standard output differs"
  show_diff "$case_dir/expected/stdout" "$out/stdout" stdout
fi

declare -A expected_file=()
while IFS= read -r -d '' exp; do
  file=${exp#"$case_dir/expected/files/"}
  expected_file[$file]=1
  if [ ! -f "$work/$file" ]; then
    fail "$name: $file was not written"
  elif ! cmp -s "$exp" "$work/$file"; then
    fail "$name: $file differs"
    show_diff "$exp" "$work/$file" "$file"
  fi
done < <(find "$case_dir/expected/files" -type f -print0 2>/dev/null | LC_ALL=C sort -z)

# Files the run created or changed, by path.
snapshot >"$out/after"
while read -r path; do
  file=${path#./}
  if [ -z "${expected_file[$file]+x}" ]; then
    fail "$name: the run left an unexpected file $file"
  fi
done < <(LC_ALL=C comm -13 "$out/before" "$out/after" | sed 's/^[0-9a-f]*  //')

if [ "$failed" -ne 0 ]; then
  echo "--- standard error of quelbrook:"
  head -n 40 "$out/stderr"
  rm -rf "${keep_dir:?}/$name"
  mkdir -p "$keep_dir"
  cp -R "$scratch" "$keep_dir/$name"
  [ -d "$keep_dir/$name/work" ] || cp -R "$work" "$keep_dir/$name/work"
  echo "kept the failing run in $keep_dir/$name (work/ is the run directory, out/ its console)"
  exit 1
fi
echo "PASS: $name"
