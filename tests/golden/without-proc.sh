#!/usr/bin/env bash
# tests/golden/without-proc.sh - a golden case run on a system without /proc.
#
# Usage: without-proc.sh CASE_DIR QUELBROOK QUELBROOK_HYD KEEP_DIR
#
# Runs the case with run-case.sh, each of its programs (quelbrook-hyd
# from-csv, quelbrook) started in a private mount namespace whose /proc is an
# empty tmpfs, as in a chroot, a build sandbox or a container that mounts
# none: an unnamed temporary cannot be given a name through /proc/self/fd
# there, and the run must still end normally with the case's report and term
# files byte for byte and no temporary left. (Only the programs run so: the
# script's own shell needs /dev/fd, which is /proc's.) The namespace is made
# with `unshare -m` by root, else with `unshare -r -m` in a user namespace of
# its own; where the system allows neither, or no mount in it, the test is
# skipped with exit status 77 and says why; so it is, with the reason, where
# QB_WITHOUT_PROC_SKIP gives one (a build whose programs need /proc
# themselves). run-case.sh starts the programs through this script as its
# emulator: `without-proc.sh --run PROGRAM ARG...`.
set -uo pipefail

if [ "$(id -u)" -eq 0 ]; then
  unshare=(unshare -m)
else
  unshare=(unshare -r -m)
fi
# Inside: /proc hidden under an empty tmpfs, checked, and then the program.
# shellcheck disable=SC2016 # expanded inside the namespace
hide_proc='mount -t tmpfs -o size=16k,mode=555 qb-no-proc /proc || exit 90
if [ -e /proc/self/fd ]; then echo "/proc/self/fd is still there" >&2; exit 91; fi
[ $# -gt 0 ] || exit 0
exec "$@"'

if [ "${1:-}" = --run ]; then
  shift
  exec "${unshare[@]}" sh -c "$hide_proc" without-proc "$@"
fi

if [ $# -ne 4 ]; then
  echo "usage: $0 CASE_DIR QUELBROOK QUELBROOK_HYD KEEP_DIR" >&2
  exit 2
fi
if [ -n "${QB_WITHOUT_PROC_SKIP:-}" ]; then
  echo "SKIP: $QB_WITHOUT_PROC_SKIP"
  exit 77
fi
if ! command -v unshare >/dev/null 2>&1; then
  echo "SKIP: no unshare command (util-linux) to make a mount namespace without /proc"
  exit 77
fi
probe=$("${unshare[@]}" sh -c "$hide_proc" without-proc 2>&1)
status=$?
if [ "$status" -ne 0 ]; then
  echo "SKIP: this system allows no mount namespace with /proc hidden (${unshare[*]} and a tmpfs on /proc: status $status: $probe)"
  exit 77
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec bash "$here/run-case.sh" "$@" bash "$here/without-proc.sh" --run
