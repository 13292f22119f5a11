#!/usr/bin/env bash
# Measures how fast and how lean Orbisk loads a panorama, and how fast it
# draws. Not part of the test suite; the figures depend on the machine.
#   scripts/bench.sh [--runs=N] [--no-fps] [--no-idle] [--no-load] [--no-start] [--no-tiles] [--no-levels]
#                    [--no-streamed] [--huge] [Google Benchmark flags...]
# 1. Builds orbisk_load_bench (Google Benchmark) and orbisk in Release
#    (build-bench/, or $ORBISK_BENCH_BUILD).
# 2. Load: for generated JPEG panoramas of 1801x345, 8000x1600 and
#    16000x3200 (quality 90, made in a temporary directory at each run), the
#    8000x1600 one written again as PNG and as LZW TIFF by netpbm, and the
#    spheres 8192x4096 and 16384x8192 (twice as wide as high) each beside a
#    cylinder of as many pixels (12952x2590, 25904x5181), the
#    median time of a whole load (tile size 256, border 1, GL_LINEAR, every
#    tile uploaded, glFinish) against the format library's own decoder on
#    the same file (djpeg, pngtopnm, tifftopnm) and their ratio, and the
#    peak resident growth of a load in a fresh process against the decoded
#    picture's bytes (W x H x 3). N timed runs each (default 7), interleaved.
#    The 16000x3200 JPEG is also rewritten by jpegtran with a restart marker
#    every MCU row (16000x3200-rst1), which the reader decodes in bands on
#    every core; for each JPEG the reader's decode alone against djpeg
#    (aims: at most 0.7 with the restart markers on 2 cores, 1.2 without).
# 3. Frame rate: the viewer in a 1920x1080 Xvfb screen, on its built-in
#    panorama in its 512 x 384 window, then fullscreen (the 'F' key) on the
#    built-in panorama and on generated 8000x1600 and 16000x3200 ones (same
#    pictures as the load part), with the frame-rate display on (the 'f'
#    key: only then does the viewer draw without pause); the rate is read
#    from the window title ("Orbisk (N.N FPS)", renewed every 3 s) three
#    times, 3 s apart, once the panorama has loaded, and the median is
#    reported. The widest wide views (-eye 1 zoomed out: the Pannini view
#    of the 8000x1600 and 16000x3200 cylinders, the little planet of the
#    spheres) each follow a rectilinear run of the same panorama, with the
#    ratio of their rates (aim: at least 0.9).
# 4. Start: process start to first presented frame of the viewer (its loading
#    screen) against a minimal GLUT program's (bench/minimal_glut.cpp), taken
#    in turns in a 1280x1024 Xvfb with a black root window by
#    bench/first_frame.cpp; N runs each (default 15), medians and their ratio.
#    --no-start leaves it out.
# 5. Small tiles: the viewer in its window on the generated 8000x1600 JPEG
#    (default border), with -tile 256, 8 and 4: its resident memory once the
#    panorama has loaded, its frame rate (read from the title as in 3) and
#    the time from the 'q' key to its end, each with its ratio to -tile 256.
#    --no-tiles leaves it out.
# 6. Idle: the share of a core the viewer's process takes (user and system
#    time from /proc) over 10 s with nothing happening, once its built-in
#    panorama has faded in, with the window shown and then unmapped; the aim
#    is below 1 %. --no-idle leaves it out.
# 7. Levels: the time the choice of a view's tiles and mipmap levels takes
#    (bench/view_levels_bench.cpp: a 1920x1080 window over a 65000x16000
#    panorama of 256-pixel tiles, cylinder and sphere, several zooms), the
#    median of 200 runs each. --no-levels leaves it out.
# 8. Streamed: the viewer fullscreen (1920x1080) on JPEG panoramas past its
#    texture budget, whose textures it streams from a tile store: the
#    16000x3200 one with -texmem 128, with and without a restart marker
#    every MCU row, and, with --huge, the 1-gigapixel
#    65000x16000 one (written row by row by the generator, with and without
#    a restart marker every MCU row) at the default budgets. For each: the
#    time from the start to the first view and to full resolution in the
#    start view (the frame signal's streaming=0), djpeg's time on the same
#    file, the peak and steady resident memory (VmHWM, VmRSS) against the
#    budgets, the bytes of textures held (the frame signal's), and the frame
#    rate while turning (Right held) against the built-in panorama's, turned
#    the same way in the same run (aim: at least 0.9). --no-streamed leaves
#    it out.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${ORBISK_BENCH_BUILD:-build-bench}
xvfb_screen="-screen 0 1920x1080x24 -nolisten tcp -noreset"

# Internal: runs inside Xvfb. Starts the viewer (on the panorama file $4 if
# given), goes fullscreen when asked, presses the key $6 $5 times once the
# panorama has loaded (when given), and prints
# "<label> <mode> <width>x<height> <median fps> (<samples>)".
# Internal, inside Xvfb: starts the viewer with the arguments after the
# label and waits for its window; sets pid and window, or says that there is
# no window (under the label) and fails.
start_viewer() {
  local label=$1
  shift
  "$build/orbisk" "$@" >/dev/null 2>&1 &
  pid=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Orbisk' 2>/dev/null | head -1)
    [[ -n $window ]] && return 0
    sleep 0.1
  done
  echo "$label: no viewer window"
  kill "$pid" 2>/dev/null
  return 1
}

# Internal: runs inside Xvfb. Prints the viewer's share of a core over 10 s
# of nothing happening, its window shown and then unmapped.
if [[ ${1:-} == --idle-under-x ]]; then
  start_viewer idle || exit 1
  # The load and the fade-in are over well within this.
  sleep 8
  # User plus system time of the process, in clock ticks.
  cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  ticks_per_second=$(getconf CLK_TCK)
  share_over_10s() {
    local before after
    before=$(cpu_ticks)
    sleep 10
    after=$(cpu_ticks)
    awk -v t=$((after - before)) -v hz="$ticks_per_second" 'BEGIN {printf "%.2f", 100 * t / hz / 10}'
  }
  shown=$(share_over_10s)
  xdotool windowunmap --sync "$window"
  unmapped=$(share_over_10s)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "idle 10 s: $shown % of a core with the window shown, $unmapped % unmapped (aim: below 1 %)"
  exit 0
fi

# Internal: runs inside Xvfb. Starts the viewer fullscreen with the frame
# signal on ($3: its options as words, $4: the panorama file, none for the
# built-in one), waits for the first view and for full resolution, reads
# its memory, then turns it with Right held and reads the frame rate from
# the title; prints "<label> <first view s> <full s> <peak MiB> <steady MiB>
# <textures MiB> <fps>".
if [[ ${1:-} == --streamed-under-x ]]; then
  label=$2
  read -r -a extra <<<"${3:-}"
  panorama=(${4:+"$4"})
  begin=$(date +%s.%N)
  ORBISK_FRAME_SIGNAL=1 "$build/orbisk" -full yes "${extra[@]}" "${panorama[@]}" >/dev/null 2>&1 &
  pid=$!
  window=
  for _ in $(seq 600); do
    window=$(xdotool search --name '^Orbisk' 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || { echo "$label: no viewer window"; kill "$pid" 2>/dev/null; exit 1; }
  first=
  full=
  state=
  # Up to 20 minutes for a gigapixel on a slow machine.
  for _ in $(seq 24000); do
    state=$(xprop -id "$window" _ORBISK_FRAME 2>/dev/null)
    now=$(date +%s.%N)
    if [[ $state == *screen=view* ]]; then
      [[ -z $first ]] && first=$(awk -v a="$begin" -v b="$now" 'BEGIN {printf "%.2f", b - a}')
      if [[ $state == *fading=0* && $state == *streaming=0* ]]; then
        full=$(awk -v a="$begin" -v b="$now" 'BEGIN {printf "%.2f", b - a}')
        break
      fi
    fi
    sleep 0.05
  done
  kib() { awk -v f="$1" '$1 == f":" {print $2}' "/proc/$pid/status"; }
  peak=$(kib VmHWM)
  steady=$(kib VmRSS)
  textures=$(sed -n 's/.* textures=\([0-9]*\) .*/\1/p' <<<"$state")
  xdotool windowfocus --sync "$window" key f
  xdotool windowfocus --sync "$window" keydown Right
  samples=()
  for wait in 7 3 3; do
    sleep "$wait"
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    rate=$(sed -n 's/^Orbisk\( - [^(]*\)\? (\([0-9.]*\) FPS)$/\2/p' <<<"$title")
    samples+=("${rate:-none}")
  done
  xdotool keyup Right
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  median=$(printf '%s\n' "${samples[@]}" | grep -v none | sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "none"}')
  awk -v l="$label" -v f="${first:-none}" -v u="${full:-none}" -v p="${peak:-0}" -v s="${steady:-0}" \
    -v t="${textures:-0}" -v r="$median" \
    'BEGIN {printf "%s %s %s %.0f %.0f %.1f %s\n", l, f, u, p / 1024, s / 1024, t / 1048576, r}'
  exit 0
fi

if [[ ${1:-} == --fps-under-x ]]; then
  mode=$2
  label=$3
  panorama=(${4:+"$4"})
  presses=${5:-0}
  press_key=${6:-}
  # $7: more of the viewer's options, as words (a view mode: -eye 1).
  read -r -a extra <<<"${7:-}"
  start_viewer "$label $mode" "${extra[@]}" "${panorama[@]}" || exit 1
  # Keys take effect only once the panorama has begun to load, and no
  # window manager runs here, so the viewer gets the focus by hand. The
  # frame-rate display keeps the viewer drawing.
  sleep 2
  if [[ $mode == fullscreen ]]; then
    xdotool windowfocus --sync "$window" key F f
  else
    xdotool windowfocus --sync "$window" key f
  fi
  # The large panoramas take seconds to load; the first sample waits for the
  # window's own rate, which appears in the title only once frames are drawn.
  for _ in $(seq 120); do
    [[ $(xdotool getwindowname "$window" 2>/dev/null) == *FPS* ]] && break
    sleep 0.5
  done
  if [[ $presses -gt 0 ]]; then
    read -r -a keys <<<"$press_key"
    xdotool windowfocus --sync "$window" key --repeat "$presses" --delay 5 "${keys[@]}"
  fi
  samples=()
  for wait in 7 3 3; do
    sleep "$wait"
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    rate=$(sed -n 's/^Orbisk\( - [^(]*\)\? (\([0-9.]*\) FPS)$/\2/p' <<<"$title")
    samples+=("${rate:-none}")
  done
  size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/^ *Geometry: *//p')
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  median=$(printf '%s\n' "${samples[@]}" | grep -v none | sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "none"}')
  echo "$label $mode ${size:-?} $median (${samples[*]})"
  exit 0
fi

# Internal: runs inside Xvfb. Starts the viewer with "-tile $2" on the
# panorama file $3, waits for its load, and prints "<tile> <resident KiB>
# <median fps> <quit seconds>".
if [[ ${1:-} == --tiles-under-x ]]; then
  tile=$2
  "$build/orbisk" -tile "$tile" "$3" >/dev/null 2>&1 &
  pid=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Orbisk' 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.1
  done
  if [[ -z $window ]]; then
    echo "$tile: no viewer window"
    kill "$pid" 2>/dev/null
    exit 1
  fi
  # The load is over once the rate in the title is no longer 0 (frames are
  # drawn only as the progress moves while loading).
  for _ in $(seq 600); do
    rate=$(xdotool getwindowname "$window" 2>/dev/null | sed -n 's/^Orbisk (\([0-9.]*\) FPS)$/\1/p')
    [[ -n $rate && $rate != 0.0 ]] && break
    sleep 0.5
  done
  samples=()
  for wait in 4 3 3; do
    sleep "$wait"
    rate=$(xdotool getwindowname "$window" 2>/dev/null | sed -n 's/^Orbisk (\([0-9.]*\) FPS)$/\1/p')
    samples+=("${rate:-0}")
  done
  resident=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  begin=$(date +%s.%N)
  xdotool key --window "$window" q 2>/dev/null
  wait "$pid" 2>/dev/null
  end=$(date +%s.%N)
  median=$(printf '%s\n' "${samples[@]}" | sort -n | sed -n 2p)
  echo "$tile $resident $median $(awk -v a="$begin" -v b="$end" 'BEGIN {printf "%.3f", b - a}')"
  exit 0
fi

measure_fps=1
measure_tiles=1
measure_idle=1
measure_levels=1
measure_streamed=1
measure_huge=0
measure_start=1
start_runs=15
measure_load=1
load_args=()
for arg in "$@"; do
  case $arg in
    --no-fps) measure_fps=0 ;;
    --no-idle) measure_idle=0 ;;
    --no-start) measure_start=0 ;;
    --no-load) measure_load=0 ;;
    --no-tiles) measure_tiles=0 ;;
    --no-levels) measure_levels=0 ;;
    --no-streamed) measure_streamed=0 ;;
    --huge) measure_huge=1 ;;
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
if [[ $measure_load -eq 1 ]]; then
  if ! cmake --build "$build" -j2 --target orbisk_load_bench orbisk_load_probe; then
    echo "the load benchmark does not build (it needs libbenchmark-dev, libjpeg-turbo-progs and netpbm)"
    exit 1
  fi
  echo "== load: $(nproc) cores"
  xvfb-run -a -s "$xvfb_screen" "$build/bench/orbisk_load_bench" "${load_args[@]}" || exit 1
fi

if [[ $measure_start -eq 1 ]]; then
  measure_start_time || exit 1
fi

if [[ $measure_idle -eq 1 ]]; then
  echo "== idle: Xvfb 1920x1080x24, built-in panorama"
  if ! cmake --build "$build" -j2 --target orbisk >/dev/null; then
    echo "the viewer does not build: idle not measured"
    exit 1
  fi
  xvfb-run -a -s "$xvfb_screen" "$0" --idle-under-x || exit 1
fi

if [[ $measure_levels -eq 1 ]]; then
  echo "== levels: the tiles and levels a view needs"
  if ! cmake --build "$build" -j2 --target orbisk_view_levels_bench >/dev/null; then
    echo "the levels benchmark does not build"
    exit 1
  fi
  "$build/bench/orbisk_view_levels_bench" || exit 1
fi

[[ $measure_fps -eq 1 || $measure_tiles -eq 1 || $measure_streamed -eq 1 ]] || exit 0
if ! cmake --build "$build" -j2 --target orbisk orbisk_write_panorama >/dev/null; then
  echo "the viewer does not build: frame rate not measured"
  exit 1
fi
pictures=$(mktemp -d "${TMPDIR:-/tmp}/orbisk-fps-XXXXXX") || exit 1
trap 'rm -rf "$pictures"' EXIT
status=0

if [[ $measure_tiles -eq 1 ]]; then
  echo "== small tiles: 8000x1600 JPEG in the viewer's window, Xvfb 1920x1080x24"
  echo "tile, resident MiB (x of -tile 256), frames/s (x of -tile 256), q to exit s"
  file="$pictures/tiles-8000x1600.jpg"
  if "$build/bench/orbisk_write_panorama" "$file" 8000 1600; then
    base_resident=
    base_rate=
    for tile in 256 8 4; do
      read -r _ resident rate quit < <(xvfb-run -a -s "$xvfb_screen" "$0" --tiles-under-x "$tile" "$file")
      if [[ -z ${resident:-} ]]; then
        echo "$tile: not measured"
        status=1
        continue
      fi
      [[ -z $base_resident ]] && base_resident=$resident base_rate=$rate
      awk -v t="$tile" -v r="$resident" -v f="$rate" -v q="$quit" -v br="$base_resident" -v bf="$base_rate" \
        'BEGIN {printf "%s, %.0f (%.2f), %.1f (%.2f), %s\n", t, r / 1024, r / br, f, (bf > 0 ? f / bf : 0), q}'
    done
  else
    echo "8000x1600: panorama not written"
    status=1
  fi
  rm -f "$file"
fi

if [[ $measure_streamed -eq 1 ]]; then
  echo "== streamed: JPEG panoramas past the texture budget, fullscreen in Xvfb 1920x1080x24, $(nproc) cores"
  echo "panorama, options: first view s, full resolution s, djpeg s, peak MiB, steady MiB, textures MiB, frames/s turning (x of built-in)"
  read -r _ _ _ _ _ _ builtin_rate < <(xvfb-run -a -s "$xvfb_screen" "$0" --streamed-under-x built-in "")
  echo "built-in, turning: ${builtin_rate:-none} frames/s"
  streamed=("16000x3200 0 -texmem 128" "16000x3200 1 -texmem 128")
  if [[ $measure_huge -eq 1 ]]; then
    streamed+=("65000x16000 0" "65000x16000 1")
  fi
  for entry in "${streamed[@]}"; do
    read -r size restart options <<<"$entry"
    file="$pictures/streamed-$size-rst$restart.jpg"
    if ! "$build/bench/orbisk_write_panorama" "$file" "${size%x*}" "${size#*x}" "$restart"; then
      echo "$size: panorama not written"
      status=1
      continue
    fi
    djpeg_start=$(date +%s.%N)
    djpeg -outfile /dev/null "$file"
    djpeg_s=$(awk -v a="$djpeg_start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}')
    read -r _ first full peak steady textures rate < <(xvfb-run -a -s "$xvfb_screen" "$0" --streamed-under-x \
      "$size" "${options:-}" "$file")
    awk -v n="$size, restart rows $restart, ${options:-default budgets}" -v f="${first:-none}" -v u="${full:-none}" \
      -v d="$djpeg_s" -v p="${peak:-?}" -v s="${steady:-?}" -v t="${textures:-?}" -v r="${rate:-none}" \
      -v b="${builtin_rate:-none}" \
      'BEGIN {printf "%s: %s, %s, %s (first view / djpeg %.2f), %s, %s, %s, %s (%s)\n", n, f, u, d, (d > 0 ? f / d : 0),
              p, s, t, r, (b + 0 > 0 && r + 0 > 0 ? sprintf("%.2f", r / b) : "?")}'
    rm -f "$file"
  done
fi

[[ $measure_fps -eq 1 ]] || exit $status
# Prints the ratio of the wide view's median rate to the rectilinear one's,
# from the lines the two runs left in $pictures.
wide_ratio() {
  local wide rectilinear
  wide=$(awk '{print $4}' "$pictures/wide.txt" 2>/dev/null)
  rectilinear=$(awk '{print $4}' "$pictures/rectilinear.txt" 2>/dev/null)
  awk -v w="${wide:-none}" -v r="${rectilinear:-none}" \
    'BEGIN {if (w + 0 > 0 && r + 0 > 0) printf "  wide / rectilinear: %.2f (aim: at least 0.9)\n", w / r; else print "  wide / rectilinear: not measured"}'
}
echo "== frame rate: Xvfb 1920x1080x24"
xvfb-run -a -s "$xvfb_screen" "$0" --fps-under-x window built-in || status=1
xvfb-run -a -s "$xvfb_screen" "$0" --fps-under-x fullscreen built-in || status=1
for size in 8000x1600 16000x3200; do
  file="$pictures/panorama-$size.jpg"
  if ! "$build/bench/orbisk_write_panorama" "$file" "${size%x*}" "${size#*x}"; then
    echo "$size: panorama not written"
    status=1
    continue
  fi
  xvfb-run -a -s "$xvfb_screen" "$0" --fps-under-x fullscreen "$size" "$file" | tee "$pictures/rectilinear.txt" ||
    status=1
  # The widest Pannini view of the same panorama (zoomed out as far as it
  # goes) against the rectilinear one just measured.
  xvfb-run -a -s "$xvfb_screen" "$0" --fps-under-x fullscreen "$size-pannini-widest" "$file" 80 minus "-eye 1" |
    tee "$pictures/wide.txt" || status=1
  wide_ratio
  rm -f "$file"
done
for size in 8192x4096 16384x8192; do
  file="$pictures/sphere-$size.jpg"
  if ! "$build/bench/orbisk_write_panorama" "$file" "${size%x*}" "${size#*x}"; then
    echo "$size: sphere not written"
    status=1
    continue
  fi
  xvfb-run -a -s "$xvfb_screen" "$0" --fps-under-x fullscreen "sphere-$size-horizon" "$file" |
    tee "$pictures/rectilinear.txt" || status=1
  xvfb-run -a -s "$xvfb_screen" "$0" --fps-under-x fullscreen "sphere-$size-zenith" "$file" 120 Down || status=1
  # The little planet (stereographic, zoomed out, at the nadir) against the
  # rectilinear view at the horizon.
  xvfb-run -a -s "$xvfb_screen" "$0" --fps-under-x fullscreen "sphere-$size-little-planet" "$file" 120 "minus Up" \
    "-eye 1" | tee "$pictures/wide.txt" || status=1
  wide_ratio
  rm -f "$file"
done
exit $status
