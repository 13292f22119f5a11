#!/usr/bin/env bash
# Builds Orbisk and starts it; arguments go to the viewer (none: the built-in panorama).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
# The viewer and what an installation holds besides it (the icons), so the
# README's install steps can follow this build as they are.
cmake --build build -j2 --target orbisk orbisk_icons
exec build/orbisk "$@"
