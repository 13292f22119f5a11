#!/usr/bin/env bash
# Makes docs/screenshot.png: the viewer in its 512 x 384 window on the
# built-in panorama, tilted down so the compass marks show, taken on a
# virtual X display. ORBISK_BUILD_DIR names the build directory (build/).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--on-display" ]]; then
  # Second stage, on the virtual display: $2 the viewer, $3 the picture.
  viewer=$2
  out=$3
  "$viewer" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orbisk' | head -1)
  # The load and the fade-in take well under two seconds.
  sleep 2
  # Up moves the picture up: the view tilts down as far as the wall allows.
  for _ in 1 2 3 4 5 6 7; do
    xdotool key --window "$window" Up 2>/dev/null
  done
  sleep 1
  import -window "$window" "$out"
  # The viewer may be gone before xdotool is done with the window.
  xdotool key --window "$window" q 2>/dev/null || true
  wait "$pid"
  trap - EXIT
  exit 0
fi

build=${ORBISK_BUILD_DIR:-build}
scripts/install-deps.sh --test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target orbisk
mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$0" --on-display "$build/orbisk" docs/screenshot.png
echo "docs/screenshot.png written"
