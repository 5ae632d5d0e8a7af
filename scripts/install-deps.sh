#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs every Debian package that building, testing and running Vantoria needs.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  # image libraries
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev libgif-dev libopenjp2-7-dev libimagequant-dev libexiv2-dev liblcms2-dev libwebp-dev
  libavif-dev libjxl-dev libde265-dev libraw-dev
  # GUI
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  imagemagick libjpeg-turbo-progs libopenjp2-tools exiv2 libimage-exiftool-perl liblcms2-utils libgs-common
  # WebP files made and decoded by the reference tools, as the WebP tests compare against them
  webp
  # and so for AVIF, HEIC, JPEG XL and camera RAW
  libavif-bin libheif-examples libjxl-tools libraw-bin
  # sharded batch runs spread by an existing job runner; vips as a batch benchmark's reference
  parallel libvips-tools
  # the real window under a virtual display, its window manager and the tools that drive it
  xvfb xauth openbox wmctrl x11-utils xdotool
  # the installable program: icons drawn from the SVG, the Debian package's dependencies, and the
  # checks of the desktop entry and the metainfo
  librsvg2-bin dpkg-dev desktop-file-utils appstream
  # the package checked as Debian checks its own, and the licence layout
  lintian reuse
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
