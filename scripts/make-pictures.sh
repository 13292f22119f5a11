#!/usr/bin/env bash
# Redraws the pictures kept in resources/ (TEST.JPG, LOADING.TGA)
# with tools/make_pictures.cpp. The drawing is deterministic: unchanged code
# gives the same bytes. Review the pictures before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target orbisk_pictures
