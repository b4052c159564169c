# shellcheck shell=bash
# scripts/need.sh - sourced by the project's scripts: installs the Debian
# packages a script needs and this machine lacks.
#
#   . scripts/need.sh
#   qb_need cmake ninja-build g++
#
# qb_need checks each package with dpkg -s and installs the missing ones with
# apt-get (apt-get update first, no recommended packages, no questions asked):
# directly as root, through sudo otherwise. sudo is used when it works without
# a password, or when it can ask for one on a terminal. Where neither is
# possible (not root, no sudo, or sudo would need a password and there is no
# terminal to type it on) qb_need prints the command to run and exits 1.

# Whether the package is installed (not merely known, or removed with its
# configuration files kept).
qb_installed() {
  dpkg -s "$1" 2>/dev/null | grep -qx 'Status: install ok installed'
}

# The packages of "$@" that are not installed, one per line.
qb_missing() {
  local pkg
  for pkg in "$@"; do
    qb_installed "$pkg" || echo "$pkg"
  done
}

# Prints the install command for the packages "$@", with PREFIX ("" or
# "sudo ") in front of each apt-get.
qb_install_command() {
  local prefix=$1
  shift
  echo "${prefix}apt-get update && ${prefix}env DEBIAN_FRONTEND=noninteractive" \
    "apt-get install -y --no-install-recommends $*"
}

qb_need() {
  local -a missing
  mapfile -t missing < <(qb_missing "$@")
  [ "${#missing[@]}" -gt 0 ] || return 0

  if ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "This script installs its tools with apt-get (Debian or Ubuntu)." >&2
    echo "Install these packages, or what your system calls them, and run it again:" >&2
    echo "  ${missing[*]}" >&2
    exit 1
  fi

  local -a sudo=()
  local how="as root"
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo)
      how="with sudo"
    elif command -v sudo >/dev/null 2>&1 && [ -t 0 ] && [ -t 2 ]; then
      sudo=(sudo)
      how="with sudo (it may ask for your password)"
    else
      echo "Missing packages: ${missing[*]}" >&2
      if command -v sudo >/dev/null 2>&1; then
        echo "sudo needs a password and there is no terminal to ask for it. Run:" >&2
        echo "  $(qb_install_command "sudo " "${missing[@]}")" >&2
      else
        echo "Not root, and there is no sudo. Run as root:" >&2
        echo "  $(qb_install_command "" "${missing[@]}")" >&2
      fi
      echo "then run this script again." >&2
      exit 1
    fi
  fi
  echo "== installing ${missing[*]} $how"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
  mapfile -t missing < <(qb_missing "$@")
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "still not installed: ${missing[*]}" >&2
    exit 1
  fi
}

# Exits 1 with a message when cmake is older than 3.25, the version the
# project's presets need (Debian 12 and Ubuntu 24.04 have it; Ubuntu 22.04
# does not).
qb_need_cmake_3_25() {
  local version
  version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
  local major=${version%%.*} rest=${version#*.}
  local minor=${rest%%.*}
  if [ -z "$version" ] || [ "$major" -lt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -lt 25 ]; }; then
    echo "CMake 3.25 or later is needed; this machine has ${version:-no cmake}." >&2
    echo "(Debian 12 and Ubuntu 24.04 or later have it.)" >&2
    exit 1
  fi
}
