#!/usr/bin/env bash
# Builds Orbisk and starts it; arguments go to the viewer (none: the built-in panorama).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target orbisk
exec build/orbisk "$@"
