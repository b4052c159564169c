#!/bin/sh
# cmake/wine-run.sh - runs a program of the Windows cross build under wine.
#
# Usage: wine-run.sh WINE PREFIX PROGRAM [ARGUMENT...]
#
# PREFIX is the wine prefix of the build tree. The first run makes it (under
# a lock, since the tests start many programs at once); wine's own notes on
# standard error are turned off, so that the program's standard error is its
# own. The exit status is the program's.
#
# The prefix's wineserver and wine's own services are started here, apart
# from the program, with their descriptors on /dev/null, and stay for 60
# seconds after the last program: started by the program itself, they would
# hold its standard output and error open after it has ended, and whoever
# reads them (the tests) would wait for them. `wineserver -k` with
# WINEPREFIX=PREFIX ends them at once.
set -eu
wine=$1
prefix=$2
shift 2
WINEPREFIX=$prefix
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# Without its preloader (Debian ships none), wine now and then finds the
# addresses it needs taken by the randomized layout of the process and fails
# to start ("failed to map the shared user data"): its layout is fixed.
fixed_layout=""
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_layout="setarch $(uname -m) -R"
fi
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  # What stays running must not hold the lock (descriptor 9) either.
  if [ ! -f "$prefix/.qb-ready" ]; then
    $fixed_layout "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    "$wineserver" -w </dev/null >/dev/null 2>&1 9>&- || true
    if [ -d "$prefix/drive_c" ]; then touch "$prefix/.qb-ready"; fi
  fi
  # Fails at once when the prefix's server runs already.
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    $fixed_layout "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec $fixed_layout "$wine" "$@"
