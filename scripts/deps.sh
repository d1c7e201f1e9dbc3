#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the build, the tests and the tools need,
# only those that are missing. Root uses apt-get directly, others go through sudo.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  # platform layer
  libfreetype-dev libfontconfig-dev libpng-dev libuemf-dev
  fonts-ipafont-gothic fonts-dejavu-core fonts-dejavu-extra  # extra: the oblique faces
  # main window
  qt6-base-dev
  # tests: framework, independent decoders and encoders, real readers
  libgtest-dev libgmock-dev
  libzxing-dev libqrcodegencpp-dev libqrcodegen-dev libqrencode-dev libzint-dev
  libzbar-dev zbar-tools libgdk-pixbuf-2.0-dev
  emf2svg libwmf-bin librsvg2-bin
  # the EPS and PDF files drawn by Ghostscript and by Poppler before they are read
  ghostscript poppler-utils
  # wmf2svg only recommends its fonts, and without them it reads no file at all
  fonts-urw-base35
  xvfb xclip xauth xdotool
  # tests and benchmarks: ImageMagick's identify and Netpbm read the PBM and the
  # resolution; the peers' own tools (qrencode, zint) for whole-process runs
  imagemagick netpbm qrencode zint
  # benchmarks, fuzzing, sanitizers, formatting
  libbenchmark-dev clang libclang-rt-14-dev valgrind hyperfine python3 clang-format
  # llvm-symbolizer on PATH: the sanitizers match their suppressions against symbolised
  # frames, and without it every child process warns on standard error
  llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
