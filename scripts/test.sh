#!/usr/bin/env bash
# Builds Orbisk and runs the whole test suite under a virtual X display:
#   1. the Release build (build/),
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/),
#   3. the fuzz targets, replaying their seeds and crash files and fuzzing
#      each for a short bounded time (build-fuzz/, clang).
# Ends with one line "suite: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test || exit 1

export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

passed=0
failed=0
run_ctest() {  # build-dir, cmake options...
  local dir=$1
  shift
  if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null && cmake --build "$dir" -j2; }; then
    echo "build in $dir failed"
    failed=$((failed + 1))
    return
  fi
  local log="$dir/ctest.log"
  # -noreset: test processes come and go, and a server that resets whenever
  # its last client leaves refuses the next one while it does.
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600 2>&1 | tee "$log"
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

run_ctest build
run_ctest build-asan -DORBISK_SANITIZE=ON

if scripts/fuzz.sh "${ORBISK_FUZZ_SECONDS:-20}"; then
  passed=$((passed + 1))
else
  echo "fuzzing found a problem"
  failed=$((failed + 1))
fi

echo "suite: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
