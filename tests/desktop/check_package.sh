#!/usr/bin/env bash
# check_package.sh BUILD_DIR PACKAGE_DIR
# Makes the Debian package with cpack into PACKAGE_DIR and checks it: its
# name and version, the files it holds, and that it depends on the package
# of every library the program links (whatever those are).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expected_files.sh"
build=$1
packages=$2

rm -rf "$packages"
mkdir -p "$packages"
if ! (cd "$build" && cpack -G DEB -B "$packages") >"$packages/cpack.log" 2>&1; then
  cat "$packages/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
rm -rf "$packages/_CPack_Packages"
debs=("$packages"/orbisk_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no single orbisk_*.deb" >&2; exit 1; }
deb=${debs[0]}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ $(dpkg-deb -f "$deb" Package) == orbisk ]] || fail "the package is not called orbisk"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package version is not $version"
[[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "the package is not for this architecture"

# The package holds exactly the installed files, under /usr.
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
[[ $listed == "$(expected_files)" ]] || fail "dpkg-deb -c lists other files than expected:
$(diff <(expected_files) <(echo "$listed"))"

# Every library the packaged program links comes from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || fail "the package has no dependencies"
names=" $(tr ',|' '  ' <<<"$depends" | sed 's/([^)]*)//g') "
contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
program=$contents/usr/bin/orbisk
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n $needed ]] || fail "readelf finds no libraries the program needs"
for library in $needed; do
  path=$(ldd "$program" | awk -v lib="$library" '$1 == lib {print $3}')
  owner=""
  for candidate in "$path" "$(realpath -m "$path")" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [[ -n $owner ]] && break
  done
  if [[ -z $owner ]]; then
    fail "no installed package owns $library ($path)"
  elif [[ $names != *" $owner "* ]]; then
    fail "the program needs $library from $owner, which is not among the dependencies: $depends"
  fi
done

# The program the clipboard copy runs is a dependency too.
[[ $names == *" xclip "* ]] || fail "the package does not depend on xclip, which the clipboard copy runs: $depends"

# The toolkit the program opens at run time, when built with it, comes from a
# recommended package.
if grep -q '^ORBISK_GTK:BOOL=ON$' "$build/CMakeCache.txt"; then
  gtk=$(dpkg -S libgtk-3.so.0 2>/dev/null | grep -v -- '-dev' | head -1 | cut -d: -f1)
  [[ -n $gtk ]] || fail "no installed package holds libgtk-3.so.0"
  recommends=" $(dpkg-deb -f "$deb" Recommends | tr ',|' '  ' | sed 's/([^)]*)//g') "
  [[ $recommends == *" $gtk "* ]] || fail "the package does not recommend $gtk, which holds the GTK it opens"
fi

[[ $failures -eq 0 ]] && echo "package: $(basename "$deb"), $(wc -l <<<"$listed") files, depends on $depends"
[[ $failures -eq 0 ]]
