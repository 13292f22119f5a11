#!/usr/bin/env bash
# check_package_apt.sh BUILD_DIR PACKAGE_DIR
# Installs the package check_package.sh made with apt-get, runs the program
# from /usr/bin, and removes the package again, also when a check fails.
# Needs root (CI runs as root); otherwise, or when an orbisk package is
# already installed (not ours to remove), it says why and exits 77: skipped.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expected_files.sh"
build=$1
packages=$2

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: installing the package with apt-get needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' orbisk 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIPPED: an orbisk package is already installed on this machine; it is left alone"
  exit 77
fi
debs=("$packages"/orbisk_*.deb)
[[ -f ${debs[0]} ]] || { echo "FAIL: no package in $packages" >&2; exit 1; }
deb=$(realpath "${debs[0]}")

remove() {
  if dpkg-query -W -f='${Status}' orbisk 2>/dev/null | grep -q "installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq orbisk >/dev/null 2>&1 || dpkg -r orbisk >/dev/null 2>&1
  fi
}
trap remove EXIT
trap 'exit 1' INT TERM

# Only the dependencies this machine already has are needed: the program was
# built here. Nothing is fetched.
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$packages/apt.log" 2>&1; then
  cat "$packages/apt.log" >&2
  echo "FAIL: apt-get install $deb" >&2
  exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
answer=$(env -u DISPLAY /usr/bin/orbisk --version 2>&1) || fail "/usr/bin/orbisk --version failed: $answer"
[[ $answer == "Orbisk $version" ]] || fail "/usr/bin/orbisk --version said '$answer', not 'Orbisk $version'"
owned=$(dpkg -L orbisk)
while read -r file; do
  grep -qx "/usr/$file" <<<"$owned" || fail "the installed package does not own /usr/$file"
  [[ -e /usr/$file ]] || fail "/usr/$file is missing after installation"
done < <(expected_files)

remove
trap - EXIT
dpkg-query -W -f='${Status}' orbisk 2>/dev/null | grep -q "install ok installed" && fail "orbisk is still installed after apt-get remove"
[[ -e /usr/bin/orbisk ]] && fail "/usr/bin/orbisk is still there after apt-get remove"

[[ $failures -eq 0 ]] && echo "apt: installed, ran '$answer' from /usr/bin, removed"
[[ $failures -eq 0 ]]
