#!/usr/bin/env bash
# Makes the README's pictures on a virtual X display:
#   docs/screenshot.png   the viewer in its 512 x 384 window on the built-in
#                         panorama, tilted down so the compass marks show;
#   docs/pannini.png      the built-in panorama in the widest Pannini view
#                         (-eye 1, zoomed out: 150 degrees across) in a wide
#                         window;
#   docs/little-planet.png  a synthetic photo sphere (the benchmark's sky,
#                         mountains and meadow, 4096 x 2048) in the widest
#                         stereographic view looking straight down.
# ORBISK_BUILD_DIR names the build directory (build/).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--on-display" ]]; then
  # Second stage, on the virtual display: $2 the viewer, $3 the picture to
  # write, $4 the window's size (WxH), $5 the keys to press once the
  # panorama has faded in (xdotool names, each as NAME or NAME*COUNT), then
  # the viewer's arguments.
  viewer=$2
  out=$3
  size=$4
  keys=$5
  shift 5
  "$viewer" "$@" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orbisk' | head -1)
  xdotool windowsize --sync "$window" "${size%x*}" "${size#*x}" 2>/dev/null || true
  # The load and the fade-in take well under two seconds (a few for the
  # sphere).
  sleep 3
  for key in $keys; do
    name=${key%\**}
    count=1
    [[ $key == *\** ]] && count=${key#*\*}
    for _ in $(seq "$count"); do
      xdotool key --window "$window" "$name" 2>/dev/null
    done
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
cmake --build "$build" -j2 --target orbisk orbisk_write_panorama
mkdir -p docs
screen="-screen 0 1280x1024x24 -nolisten tcp -noreset"
# Up moves the picture up: the view tilts down as far as the wall allows.
xvfb-run -a -s "$screen" "$0" --on-display "$build/orbisk" docs/screenshot.png 512x384 "Up*7"
echo "docs/screenshot.png written"
xvfb-run -a -s "$screen" "$0" --on-display "$build/orbisk" docs/pannini.png 1000x360 "minus*40" -eye 1
echo "docs/pannini.png written"
sphere=$(mktemp --suffix=.jpg)
trap 'rm -f "$sphere"' EXIT
"$build/bench/orbisk_write_panorama" "$sphere" 4096 2048
# Down moves the picture down: the view tilts up; so Up tilts to the nadir.
xvfb-run -a -s "$screen" "$0" --on-display "$build/orbisk" docs/little-planet.png 512x384 "minus*40 Up*60" -eye 1 "$sphere"
echo "docs/little-planet.png written"
