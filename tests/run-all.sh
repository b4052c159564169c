#!/usr/bin/env bash
# tests/run-all.sh - builds quelbrook and runs the whole test suite (the
# README's test command).
#
# Usage, from anywhere: bash tests/run-all.sh
#
# Installs with apt-get what the build and the tests need and this machine
# lacks (scripts/need.sh says how), then runs
#   cmake --preset ci && cmake --build --preset ci && ctest --preset ci
# in the checkout: a g++ build with warnings as errors in build/ci, and every
# test of it. Running it again rebuilds only what changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
. scripts/need.sh

# cmake, ninja-build, g++: the build; libgtest-dev, libgmock-dev: the unit
# tests; python3: the bad-input catalogue; pkgconf: the test of the installed
# package through pkg-config; man-db: the test of the manual pages; dpkg-dev
# and file: dpkg-shlibdeps and the file utility, for the dependencies of the
# Debian package; python3-dev, pybind11-dev: the Python module; python3-numpy,
# python3-pandas, python3-pytest, python3-matplotlib: its tests and the
# example of docs/python.md; python3-pip, python3-setuptools, python3-wheel,
# python3-venv: the test of its install with pip.
qb_need cmake ninja-build g++ libgtest-dev libgmock-dev python3 pkgconf man-db dpkg-dev file \
  python3-dev pybind11-dev python3-numpy python3-pandas python3-pytest python3-matplotlib \
  python3-pip python3-setuptools python3-wheel python3-venv
qb_need_cmake_3_25

cmake --preset ci && cmake --build --preset ci && ctest --preset ci
