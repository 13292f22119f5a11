#!/usr/bin/env bash
# Measures how fast and how lean Orbisk loads a panorama, and how fast it
# draws. Not part of the test suite; the figures depend on the machine.
#   scripts/bench.sh [--runs=N] [--no-fps] [--no-start] [Google Benchmark flags...]
# 1. Builds orbisk_load_bench (Google Benchmark) and orbisk in Release
#    (build-bench/, or $ORBISK_BENCH_BUILD).
# 2. Load: for generated JPEG panoramas of 1801x345, 8000x1600 and
#    16000x3200 (quality 90, made in a temporary directory at each run), the
#    median time of a whole load (tile size 256, border 1, GL_LINEAR, every
#    tile uploaded, glFinish) against djpeg decoding the same file, and the
#    peak resident growth of a load in a fresh process against the decoded
#    picture's bytes (W x H x 3). N timed runs each (default 7), interleaved.
# 3. Frame rate: the viewer on its built-in panorama in a 1920x1080 Xvfb
#    screen, first in its 512 x 384 window, then fullscreen (the 'F' key); the
#    rate is read from the window title ("Orbisk (N.N FPS)", renewed every
#    3 s) at 10, 13 and 16 s, and the median is reported.
# 4. Start: process start to first presented frame of the viewer (its loading
#    screen) against a minimal GLUT program's (bench/minimal_glut.cpp), taken
#    in turns in a 1280x1024 Xvfb with a black root window by
#    bench/first_frame.cpp; N runs each (default 15), medians and their ratio.
#    --no-start leaves it out.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${ORBISK_BENCH_BUILD:-build-bench}
xvfb_screen="-screen 0 1920x1080x24 -nolisten tcp -noreset"

# Internal: runs inside Xvfb. Starts the viewer, goes fullscreen when asked,
# and prints "<mode> <width>x<height> <median fps> (<samples>)".
if [[ ${1:-} == --fps-under-x ]]; then
  mode=$2
  "$build/orbisk" >/dev/null 2>&1 &
  pid=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Orbisk' 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.1
  done
  if [[ -z $window ]]; then
    echo "$mode: no viewer window"
    kill "$pid" 2>/dev/null
    exit 1
  fi
  if [[ $mode == fullscreen ]]; then
    # Keys take effect only once the panorama has begun to load, and no
    # window manager runs here, so the viewer gets the focus by hand.
    sleep 2
    xdotool windowfocus --sync "$window" key F
  fi
  samples=()
  for wait in 10 3 3; do
    sleep "$wait"
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    rate=$(sed -n 's/^Orbisk (\([0-9.]*\) FPS)$/\1/p' <<<"$title")
    samples+=("${rate:-none}")
  done
  size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/^ *Geometry: *//p')
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  median=$(printf '%s\n' "${samples[@]}" | grep -v none | sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "none"}')
  echo "$mode ${size:-?} $median (${samples[*]})"
  exit 0
fi

measure_fps=1
measure_start=1
start_runs=15
load_args=()
for arg in "$@"; do
  case $arg in
    --no-fps) measure_fps=0 ;;
    --no-start) measure_start=0 ;;
    *)
      [[ $arg == --runs=* ]] && start_runs=${arg#--runs=}
      load_args+=("$arg")
      ;;
  esac
done

# Process start to first presented frame, the viewer's against the minimal
# GLUT program's.
measure_start_time() {
  if ! cmake --build "$build" -j2 --target orbisk orbisk_minimal_glut orbisk_first_frame >/dev/null; then
    echo "the start benchmark does not build (it needs libxdamage-dev)"
    return 1
  fi
  echo "== start: process start to first presented frame, Xvfb 1280x1024x24, $start_runs runs each"
  echo "median ms, min ms, max ms, program"
  xvfb-run -a -s "-screen 0 1280x1024x24 -br -nolisten tcp -noreset" \
    "$build/bench/orbisk_first_frame" --runs="$start_runs" \
    "$build/orbisk" -- "$build/bench/orbisk_minimal_glut"
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
if ! cmake --build "$build" -j2 --target orbisk_load_bench orbisk_load_probe; then
  echo "the load benchmark does not build (it needs libbenchmark-dev and libjpeg-turbo-progs)"
  exit 1
fi

echo "== load: $(nproc) cores"
xvfb-run -a -s "$xvfb_screen" "$build/bench/orbisk_load_bench" "${load_args[@]}" || exit 1

if [[ $measure_start -eq 1 ]]; then
  measure_start_time || exit 1
fi

[[ $measure_fps -eq 1 ]] || exit 0
echo "== frame rate: built-in panorama, Xvfb 1920x1080x24"
if ! cmake --build "$build" -j2 --target orbisk >/dev/null; then
  echo "the viewer does not build: frame rate not measured"
  exit 1
fi
status=0
for mode in window fullscreen; do
  xvfb-run -a -s "$xvfb_screen" "$0" --fps-under-x "$mode" || status=1
done
exit $status
