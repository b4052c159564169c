#!/usr/bin/env bash
# tests/fresh-machine.sh - the README's quick start on a freshly installed Debian.
#
# Usage, as root: bash tests/fresh-machine.sh [--working-tree] [--keep]
#
# Builds a minimal Debian root (debootstrap, variant minbase) of this
# machine's release in a scratch folder under /var/tmp, installs git alone in
# it with apt-get, clones this checkout into /root/quelbrook from a read-only
# mount of the repository, with nothing beside the clone (the tests' data is
# in the repository, tests/data), and runs the README's two commands there as
# root, exactly as written:
#
#   bash examples/demo/run-demo.sh
#   bash tests/run-all.sh
#
# At the end it prints each command's exit status and time; it exits 0 when
# both ended with 0. The clone holds the checkout's committed HEAD; with
# --working-tree it holds the working tree as it is (tracked files with their
# changes and new files that are not ignored), committed in a scratch
# repository first. /proc, /sys and /dev are mounted in the root while the
# commands run; on every way out (an error, Ctrl-C, SIGTERM, SIGHUP) what is
# still running in the root is ended, everything mounted there is unmounted
# and the scratch folder is removed (with --keep the root stays, unmounted).
#
# The mirror is the one this machine's apt uses for Debian (QB_FRESH_MIRROR
# overrides it). Not part of CI: debootstrap and both builds take a while.
set -euo pipefail

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$checkout/scripts/need.sh"

usage() {
  echo "usage: bash tests/fresh-machine.sh [--working-tree] [--keep]" >&2
  exit 2
}
working_tree=0
keep=0
for arg in "$@"; do
  case $arg in
    --working-tree) working_tree=1 ;;
    --keep) keep=1 ;;
    *) usage ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine.sh: run it as root (debootstrap, mount and chroot need root)" >&2
  exit 1
fi

. /etc/os-release
if [ "${ID:-}" != debian ] || [ -z "${VERSION_CODENAME:-}" ]; then
  echo "fresh-machine.sh: this machine is not Debian (${PRETTY_NAME:-unknown}); it builds a root of the host's Debian release" >&2
  exit 1
fi
suite=$VERSION_CODENAME

qb_need debootstrap git

# The first archive URI of this machine's apt sources whose path ends in $1
# (debian, debian-security); comments and disabled files left out.
apt_uri() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ "${#files[@]}" -gt 0 ] || return 0
  sed -e 's/#.*//' "${files[@]}" | grep -oE 'https?://[^[:space:]]+' | sed 's:/*$::' |
    grep -E "/$1\$" | head -n 1 || true
}
mirror=${QB_FRESH_MIRROR:-$(apt_uri debian)}
mirror=${mirror:-http://deb.debian.org/debian}
security=$(apt_uri debian-security)
security=${security:-http://deb.debian.org/debian-security}

work=$(mktemp -d /var/tmp/quelbrook-fresh.XXXXXX)
root=$work/root
repo=$work/repository.git
mounted=()
child=
started=$(date +%s)

# Processes whose root is the fresh root: what this script started there and
# that is still running after an interruption.
processes_in_root() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/}"
  done
  return 0
}

# Mount points at or below the scratch folder, deepest first.
mounts_in_work() {
  awk -v w="$work" '$5 == w || index($5, w "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +e
  [ -z "$child" ] || kill -TERM "$child" 2>/dev/null
  local -a pids
  mapfile -t pids < <(processes_in_root)
  if [ "${#pids[@]}" -gt 0 ]; then
    echo "== ending what still runs in the root: ${pids[*]}"
    kill -TERM "${pids[@]}" 2>/dev/null
    sleep 2
    mapfile -t pids < <(processes_in_root)
    [ "${#pids[@]}" -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null
    sleep 1
  fi
  local i m
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    m=${mounted[i]}
    umount -R "$m" 2>/dev/null || umount -R -l "$m" || echo "fresh-machine.sh: could not unmount $m" >&2
  done
  # Whatever else is mounted there (debootstrap mounts /proc while it works).
  for m in $(mounts_in_work); do
    umount -l "$m" || echo "fresh-machine.sh: could not unmount $m" >&2
  done
  if [ -n "$(mounts_in_work)" ]; then
    echo "fresh-machine.sh: still mounted under $work; not removing it:" >&2
    mounts_in_work >&2
  elif [ "$keep" -eq 1 ]; then
    echo "== the root is kept, unmounted, in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

elapsed() {
  local s=$1
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}

# Runs a command in the background and waits for it, so that a signal to this
# script is handled at once rather than when the command ends.
run() {
  "$@" &
  child=$!
  wait "$child"
  local status=$?
  child=
  return "$status"
}

# Runs the shell command $1 in the root as root, in a clean environment as a
# login on a new machine would have it, without a terminal.
in_root() {
  run chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}" \
    /bin/bash -c "$1" </dev/null
}

echo "== the repository to clone"
if [ "$working_tree" -eq 1 ]; then
  snapshot=$work/snapshot
  mkdir -p "$snapshot"
  (
    cd "$checkout"
    git ls-files -z -c -o --exclude-standard |
      while IFS= read -r -d '' f; do
        if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
      done |
      tar --null -T - -cf -
  ) | tar -C "$snapshot" -xf -
  git -C "$snapshot" init -q
  git -C "$snapshot" add -A
  git -C "$snapshot" -c user.name="fresh machine" -c user.email="fresh-machine@localhost" \
    commit -q -m "The working tree of $checkout"
  git clone -q --bare "$snapshot" "$repo"
  echo "the working tree of $checkout ($(git -C "$repo" rev-list --count HEAD) commit, $(git -C "$snapshot" ls-files | wc -l) files)"
else
  git clone -q --bare "$checkout" "$repo"
  echo "the committed HEAD of $checkout: $(git -C "$repo" log -1 --format='%h %s' | cut -c1-100)"
fi

echo "== debootstrap --variant=minbase $suite from $mirror"
t=$(date +%s)
run debootstrap --variant=minbase "$suite" "$root" "$mirror"
echo "debootstrap took $(elapsed $(($(date +%s) - t)))"

if [ -n "${VERSION_ID:-}" ]; then
  # A stable release: its updates and security archives, as an installed
  # machine has them.
  cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp -L /etc/hosts "$root/etc/hosts"

mount -t proc proc "$root/proc"
mounted+=("$root/proc")
if mount -t sysfs sysfs "$root/sys" 2>/dev/null; then
  mounted+=("$root/sys")
else
  mount --rbind /sys "$root/sys"
  mounted+=("$root/sys")
  mount --make-rslave "$root/sys"
fi
mount --rbind /dev "$root/dev"
mounted+=("$root/dev")
mount --make-rslave "$root/dev"
mkdir -p "$root/mnt/quelbrook.git"
mount --bind "$repo" "$root/mnt/quelbrook.git"
mounted+=("$root/mnt/quelbrook.git")
mount -o remount,bind,ro "$root/mnt/quelbrook.git"

echo "== in the root: apt-get install git, git clone"
in_root 'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends git'
in_root 'git clone /mnt/quelbrook.git /root/quelbrook && git -C /root/quelbrook log -1 --format="cloned %h %s"'
# shellcheck disable=SC2016 # expanded in the root
in_root 'echo "$(dpkg-query -W | wc -l) packages installed before the quick start"'

commands=("bash examples/demo/run-demo.sh" "bash tests/run-all.sh")
results=()
failed=0
for command in "${commands[@]}"; do
  echo "== in the root, in /root/quelbrook: $command"
  t=$(date +%s)
  status=0
  in_root "cd /root/quelbrook && $command" || status=$?
  took=$(elapsed $(($(date +%s) - t)))
  echo "== $command: exit status $status after $took"
  results+=("$(printf '%-32s exit status %d, %s' "$command" "$status" "$took")")
  [ "$status" -eq 0 ] || failed=1
done

echo
echo "== fresh machine ($PRETTY_NAME, debootstrap minbase, git only), as root:"
for line in "${results[@]}"; do
  echo "   $line"
done
echo "   all of it: $(elapsed $(($(date +%s) - started)))"
exit "$failed"
