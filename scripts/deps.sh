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
  # wmf2svg only recommends its fonts, and without them it reads no file at all
  fonts-urw-base35
  xvfb xclip xauth xdotool
  # tests and benchmarks: ImageMagick's identify and Netpbm read the PBM and the
  # resolution; the peers' own tools (qrencode, zint) for whole-process runs
  imagemagick netpbm qrencode zint
  # tests: node runs zxing-cpp 2.x (zxing-wasm, installed below), which reads rMQR;
  # segno makes Micro QR symbols to compare with
  nodejs python3-segno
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
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# zxing-cpp 2.x built for WebAssembly, from npm, where the Micro QR and rMQR read-back
# tests look for it (TESSMARU_NODE_MODULES names another place). Debian's nodejs
# leaves npm to a package of its own; other builds of nodejs bring it along. A
# machine without the network goes on without it: those tests then say what is missing.
zxing_wasm=/usr/local/lib/tessmaru-node
zxing_wasm_version=3.1.8
if ! grep -qs "\"version\": \"$zxing_wasm_version\"" "$zxing_wasm/node_modules/zxing-wasm/package.json"; then
  command -v npm >/dev/null || "${sudo[@]}" apt-get install -y -qq --no-install-recommends npm
  echo "installing: zxing-wasm@$zxing_wasm_version into $zxing_wasm"
  "${sudo[@]}" npm install --prefix "$zxing_wasm" --no-audit --no-fund --no-save "zxing-wasm@$zxing_wasm_version" ||
    echo "warning: zxing-wasm not installed; the rMQR read-back tests will say so" >&2
fi
