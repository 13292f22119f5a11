#!/usr/bin/env bash
# Installs the Debian packages Orbisk needs that are not there yet.
#   scripts/install-deps.sh          to build and run the viewer
#   scripts/install-deps.sh --test   also what the test suite needs
set -euo pipefail

packages=(cmake make g++ pkg-config
          freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libjpeg62-turbo-dev libgtk-3-dev libx11-dev
          libpng-dev libtiff-dev libexpat1-dev libexif-dev
          xclip)
# ccache: the README steps test builds the viewer afresh in every run.
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth xdotool x11-utils x11-apps imagemagick libxtst-dev
             googletest libgtest-dev libgmock-dev libbenchmark-dev
             clang libclang-rt-14-dev libjpeg-turbo-progs
             python3-pil netpbm libtiff-tools desktop-file-utils appstream groff man-db dpkg-dev file
             libxdamage-dev exiv2 ccache)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
