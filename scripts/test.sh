#!/usr/bin/env bash
# Builds Orbisk and runs the whole test suite under a virtual X display:
#   1. the Release build (build/),
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/),
#   3. a ThreadSanitizer build of the tests where threads meet: the load
#      pipeline's, the program's loads and switches, the tile store's and
#      the JPEG reader's bands and the TIFF reader's threads (build-tsan/),
#   4. the fuzz targets, replaying their seeds and crash files and fuzzing
#      each for a short bounded time (build-fuzz/, clang).
# Ends with one line "suite: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test || exit 1

export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"

passed=0
failed=0
run_ctest() {  # build-dir, build targets ("" for all), test name pattern ("" for all), cmake options...
  local dir=$1 target=$2 pattern=$3
  shift 3
  local build_args=(-j2) test_args=()
  # Several targets are named separated by spaces.
  # shellcheck disable=SC2206
  [[ -n $target ]] && build_args+=(--target $target)
  [[ -n $pattern ]] && test_args+=(-R "$pattern")
  if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null && cmake --build "$dir" "${build_args[@]}"; }; then
    echo "build in $dir failed"
    failed=$((failed + 1))
    return
  fi
  local log="$dir/ctest.log"
  # -noreset: test processes come and go, and a server that resets whenever
  # its last client leaves refuses the next one while it does.
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --test-dir "$dir" "${test_args[@]}" --output-on-failure -j2 --timeout 600 2>&1 | tee "$log"
  local summary
  summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [[ -z "$summary" ]]; then
    failed=$((failed + 1))
    return
  fi
  local f t
  f=$(awk '{print $1}' <<<"$summary")
  t=$(awk '{print $6}' <<<"$summary")
  passed=$((passed + t - f))
  failed=$((failed + f))
}

run_ctest build "" ""
run_ctest build-asan "" "" -DORBISK_SANITIZE=ON
# Only the tests where threads meet: the load pipeline's, the tile store's and
# the JPEG reader's bands, the TIFF reader's threads and the streamed tiles
# prepared ahead of their upload.
run_ctest build-tsan "test_load test_app test_stream test_image" '^(PanoramaLoad\.|DecodeWorker\.|StopLatency\.|Table/PipelineTiles|PipelineTiles\.|DeferredLoadTest\.|PanoramaSwitchTest\.|SwitchStartTest\.|TileStore|JpegBands\.|JpegRowBands\.|TiffThreads\.|OrderedPieces\.|Readers/StreamedLoad\.|Surfaces/ShownWhileLoading\.|ShownWhileLoadingFailure\.|UploadPreparer\.|Stores/UploadPreparerTest\.|BorderModes/TextureStreamerTest\.)' -DORBISK_TSAN=ON

if scripts/fuzz.sh "${ORBISK_FUZZ_SECONDS:-20}"; then
  passed=$((passed + 1))
else
  echo "fuzzing found a problem"
  failed=$((failed + 1))
fi

echo "suite: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
