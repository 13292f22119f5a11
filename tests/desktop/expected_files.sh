# The files an installation holds, relative to the prefix, sorted; shared by
# the install and package checks.
expected_files() {
  local size
  {
    echo bin/orbisk
    echo share/applications/orbisk.desktop
    echo share/metainfo/org.orbisk.Orbisk.metainfo.xml
    echo share/man/man1/orbisk.1
    for size in 16 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/orbisk.png"
    done
  } | LC_ALL=C sort
}

# Prints "FAIL: message" to stderr and counts it.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
