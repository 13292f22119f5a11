#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each one:
# first over its seeds (fuzz/corpus/NAME) and every crash file kept from
# earlier campaigns (fuzz/crashes/NAME), then fuzzing for SECONDS.
#   scripts/fuzz.sh [SECONDS]    default 20; 1800 for a long campaign
# New findings are written to fuzz/crashes/NAME/ to be kept and replayed.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBISK_FUZZ=ON \
  -DORBISK_TESTS=OFF >/dev/null || exit 1
targets=$(cd fuzz && ls fuzz_*.cpp 2>/dev/null | sed 's/\.cpp$//')
[[ -n "$targets" ]] || { echo "no fuzz targets"; exit 0; }
cmake --build build-fuzz -j2 --target $targets || exit 1

status=0
for t in $targets; do
  name=${t#fuzz_}
  seeds=fuzz/corpus/$name
  crashes=fuzz/crashes/$name
  mkdir -p "$seeds" "$crashes"
  work=$(mktemp -d)
  # Replay: every seed and every crash ever found must pass.
  replay=()
  for f in "$seeds"/* "$crashes"/*; do [[ -f "$f" ]] && replay+=("$f"); done
  if [[ ${#replay[@]} -gt 0 ]] && ! build-fuzz/fuzz/$t -malloc_limit_mb=512 -rss_limit_mb=2048 -timeout=10 "${replay[@]}" \
      >"$work/replay.log" 2>&1; then
    echo "fuzz $name: replay failed"; tail -40 "$work/replay.log"; status=1
  fi
  if ! build-fuzz/fuzz/$t -malloc_limit_mb=512 -rss_limit_mb=2048 -timeout=10 -max_total_time="$seconds" \
      -artifact_prefix="$crashes/" "$work" "$seeds" >"$work/fuzz.log" 2>&1; then
    echo "fuzz $name: finding kept in $crashes"; tail -40 "$work/fuzz.log"; status=1
  else
    echo "fuzz $name: $(grep -Eo '#[0-9]+' "$work/fuzz.log" | tail -1 | tr -d '#') runs, no findings"
  fi
  rm -rf "$work"
done
exit $status
