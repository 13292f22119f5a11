#!/usr/bin/env bash
# check_install.sh BUILD_DIR
# Installs the build into a temporary DESTDIR under a prefix of its own and
# checks every file: the list is exact, the program answers from there, and
# the desktop entry, metainfo, manual page and icons pass the tools that
# desktops and distributions check them with.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expected_files.sh"
build=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Not the default prefix, so nothing may assume /usr or /usr/local.
prefix=/opt/orbisk-check
if ! DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
root=$work/root$prefix

outside=$(cd "$work/root" && find . ! -type d ! -path ".$prefix/*")
[[ -z $outside ]] || fail "installed outside the prefix and DESTDIR: $outside"
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[[ $actual == "$(expected_files)" ]] || fail "installed files differ from the expected list:
$(diff <(expected_files) <(echo "$actual"))"

# The program runs from the prefix and tells the project's version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"
[[ -x $root/bin/orbisk ]] || fail "bin/orbisk is not executable"
answer=$(env -u DISPLAY "$root/bin/orbisk" --version 2>&1) || fail "the installed orbisk --version failed: $answer"
[[ $answer == "Orbisk $version" ]] || fail "the installed orbisk --version said '$answer', not 'Orbisk $version'"

# The desktop entry: valid, started with the file, for every kind the viewer reads.
desktop=$root/share/applications/orbisk.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[[ -z $report ]] || fail "desktop-file-validate reports: $report"
grep -qx 'Exec=orbisk %f' "$desktop" || fail "the desktop entry does not start 'orbisk %f'"
grep -qx 'Icon=orbisk' "$desktop" || fail "the desktop entry does not name the icon orbisk"
mimetypes=";$(sed -n 's/^MimeType=//p' "$desktop")"
for type in image/jpeg image/png image/tiff image/x-tga image/x-targa; do
  [[ $mimetypes == *";$type;"* ]] || fail "the desktop entry lacks the MIME type $type"
done

# The metainfo: valid without the network, launching that desktop entry.
metainfo=$root/share/metainfo/org.orbisk.Orbisk.metainfo.xml
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
# The installed tree as a software centre sees it: metainfo, desktop entry and icon together.
report=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $report"
grep -q dir-no-metadata-found <<<"$report" && fail "appstreamcli validate-tree finds no metainfo under the prefix"
grep -q '<launchable type="desktop-id">orbisk.desktop</launchable>' "$metainfo" \
  || fail "the metainfo does not launch orbisk.desktop"
grep -q '<binary>orbisk</binary>' "$metainfo" || fail "the metainfo does not provide the binary orbisk"

# The icons, read by an independent decoder: square RGBA at their folder's
# size, opaque inside and clear in the corners (a rounded tile).
for size in 16 32 48 64 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/orbisk.png
  # Debian's own Python, where python3-pil is installed.
  /usr/bin/python3 - "$icon" "$size" <<'PY' || fail "icon $icon"
import sys
from PIL import Image
path, size = sys.argv[1], int(sys.argv[2])
im = Image.open(path)
im.load()
assert im.size == (size, size), f"{im.size} is not {size} x {size}"
assert im.mode == "RGBA", f"mode {im.mode}"
assert im.getpixel((0, 0))[3] == 0, "the corner is not clear"
assert im.getpixel((size // 2, size // 2))[3] == 255, "the middle is not opaque"
PY
done

# The manual page: no groff warning, and man renders every section.
manpage=$root/share/man/man1/orbisk.1
report=$(groff -ww -z -man "$manpage" 2>&1) || fail "groff failed: $report"
[[ -z $report ]] || fail "groff warns: $report"
rendered=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -P cat -l "$manpage" 2>"$work/man.err") || fail "man -l failed"
[[ ! -s $work/man.err ]] || fail "man -l reports: $(cat "$work/man.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "KEYS AND MOUSE" FILES ENVIRONMENT "EXIT STATUS"; do
  grep -q "^$section\$" <<<"$rendered" || fail "the manual page has no section $section"
done
grep -q ORBISK_TRACE <<<"$rendered" || fail "the manual page does not describe ORBISK_TRACE"
grep -q "^Orbisk $version  .*ORBISK(1)\$" <<<"$rendered" || fail "the manual page's footer does not name Orbisk $version"

# The manual page names every option the program's own help names.
help=$(env -u DISPLAY "$root/bin/orbisk" --help) || fail "the installed orbisk --help failed"
options=$(sed -n '/^Options:$/,/^$/p' <<<"$help" | grep -o '^  -[^ ]*\(, --[^ ]*\)\?' | tr -d ',')
[[ $(wc -w <<<"$options") -ge 4 ]] || fail "no options found in the help text: $help"
plain=$(sed 's/.\x08//g' <<<"$rendered")
for option in $options; do
  grep -qwF -- "$option" <<<"$plain" || fail "the manual page does not name the option $option"
done

[[ $failures -eq 0 ]] && echo "install: $(wc -l <<<"$actual") files checked under DESTDIR$prefix"
[[ $failures -eq 0 ]]
