#!/usr/bin/env bash
# tests/python/pip_install.sh PYTHON SOURCE_DIR WORK REALDATA - installs the
# Python module from a copy of the checkout SOURCE_DIR as docs/python.md
# says, `python3 -m pip install --no-build-isolation .`, into a virtual
# environment of PYTHON made in WORK that sees the system's packages (the
# system Python itself is externally managed), offline (--no-index), and
# reads a real model file with it from outside the checkout.
set -euo pipefail
python=$1 source=$2 work=$3 realdata=$4
rm -rf "$work"
mkdir -p "$work/checkout"
# The checkout without its build folders: pip builds in the tree it is given.
tar -C "$source" --exclude=./build --exclude=./.git --exclude='./build-*' -cf - . |
  tar -C "$work/checkout" -xf -
"$python" -m venv --system-site-packages "$work/venv"
(cd "$work/checkout" && "$work/venv/bin/python" -m pip install --no-build-isolation --no-index .)
cd "$work"
"$work/venv/bin/python" - "$realdata" "$work" <<'PY'
import pathlib, sys
import quelbrook
realdata, work = map(pathlib.Path, sys.argv[1:3])
where = pathlib.Path(quelbrook.__file__).resolve()
assert where.is_relative_to(work / "venv"), where
h = quelbrook.read_hydrograph(realdata / "mf2005" / "ref-single-framed.hmod")
assert h.values.shape == (146, 13) and h.layout == quelbrook.Layout(True, 4, False), h
print("installed in", where.parent)
PY
