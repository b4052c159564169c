#!/usr/bin/env bash
# tests/catalogue/valgrind.sh BUILD_DIR: runs the bad-input catalogue once with
# BUILD_DIR/quelbrook under valgrind's memcheck. Any memory error or leak
# (definite, indirect or possible) makes memcheck end the run with status 99,
# which the catalogue reports as a failed case; so does any other failed check.
# Run as root, the cases that rest on permissions run as the user nobody under
# valgrind too, with copies of the programs that catalogue.py puts in a place
# nobody can reach, wherever the build lies.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: valgrind.sh BUILD_DIR}
quelbrook="$build/quelbrook"
[ -x "$quelbrook" ] || { echo "valgrind.sh: no quelbrook in $build" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind is not installed" >&2; exit 2; }

exec python3 "$here/catalogue.py" "$quelbrook" --hyd "$build/tools/quelbrook-hyd" --timeout 300 --wrapper \
  "valgrind --tool=memcheck -q --error-exitcode=99 --leak-check=full \
   --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
   --track-fds=no --vgdb=no"
