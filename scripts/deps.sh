#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of the groups named, only those that are missing.
# Root uses apt-get directly, others go through sudo.
#
#   bash scripts/deps.sh [GROUP...]     the groups below; none given: run
#   bash scripts/deps.sh all            every group (what CI uses)
#
#   run       building and running the tool and the window    (make run, make build)
#   test      the test suite's framework, readers and tools    (make test)
#   sanitize  clang and its runtimes                           (make test-sanitize, make fuzz)
#   memcheck  valgrind                                         (make memcheck)
#   bench     Google Benchmark and the peers' tools            (make bench)
#   format    clang-format                                     (make format)
#   package   the Debian packages and lintian                  (make package)
#   check     a fresh Debian 12 for the packages               (scripts/check-packages.sh)
#   docs      Doxygen                                          (make docs)
set -euo pipefail

group_run=(
  cmake g++ make pkg-config
  # platform layer; the fonts of the comments and of the window's labels
  libfreetype-dev libfontconfig-dev libpng-dev libuemf-dev
  fonts-ipafont-gothic fonts-dejavu-core fonts-dejavu-extra  # extra: the oblique faces
  # main window
  qt6-base-dev
)
group_test=(
  # framework, independent decoders and encoders, real readers
  libgtest-dev libgmock-dev
  libzxing-dev libqrcodegencpp-dev libqrcodegen-dev libqrencode-dev libzint-dev
  libzbar-dev zbar-tools libgdk-pixbuf-2.0-dev
  emf2svg libwmf-bin librsvg2-bin
  # the EPS and PDF files drawn by Ghostscript and by Poppler before they are read
  ghostscript poppler-utils
  # wmf2svg only recommends its fonts, and without them it reads no file at all
  fonts-urw-base35
  xvfb xclip xauth xdotool
  # readelf: no form of the encoder is chosen before main
  binutils
  # ImageMagick's identify and Netpbm read the PBM and the resolution; the peers' own
  # tools (qrencode, zint) for the whole-process tests
  imagemagick netpbm qrencode zint
  # the changelog of the packages; the completion tests run the shells themselves
  python3 bash zsh fish
  # node runs zxing-cpp 2.x (zxing-wasm, installed below), which reads rMQR; segno
  # makes Micro QR symbols to compare with
  nodejs python3-segno
)
group_sanitize=(
  clang libclang-rt-14-dev
  # llvm-symbolizer on PATH: the sanitizers match their suppressions against symbolised
  # frames, and without it every child process warns on standard error
  llvm
)
group_memcheck=(valgrind)
group_bench=(libbenchmark-dev hyperfine python3 qrencode zint time)
group_format=(clang-format)
# dpkg-shlibdeps and file for CPack's Depends, rsvg-convert for the icons, python3 for
# the changelogs
group_package=(dpkg-dev file lintian librsvg2-bin python3)
group_check=(debootstrap)
group_docs=(doxygen)
groups_all=(run test sanitize memcheck bench format package check docs)

names=("$@")
[ ${#names[@]} -eq 0 ] && names=(run)
[ "${names[*]}" = all ] && names=("${groups_all[@]}")
packages=()
for name in "${names[@]}"; do
  declare -n group="group_$name" 2>/dev/null || { echo "deps.sh: no group $name" >&2; exit 2; }
  [ -v "group_$name" ] || { echo "deps.sh: no group $name (groups: ${groups_all[*]})" >&2; exit 2; }
  packages+=("${group[@]}")
  unset -n group
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] && mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# For the tests: zxing-cpp 2.x built for WebAssembly, from npm, where the Micro QR and rMQR read-back
# tests look for it (TESSMARU_NODE_MODULES names another place). Debian's nodejs
# leaves npm to a package of its own; other builds of nodejs bring it along. A
# machine without the network goes on without it: those tests then say what is missing.
zxing_wasm=/usr/local/lib/tessmaru-node
zxing_wasm_version=3.1.8
if [[ " ${names[*]} " == *" test "* ]] &&
  ! grep -qs "\"version\": \"$zxing_wasm_version\"" "$zxing_wasm/node_modules/zxing-wasm/package.json"; then
  command -v npm >/dev/null || "${sudo[@]}" apt-get install -y -qq --no-install-recommends npm
  echo "installing: zxing-wasm@$zxing_wasm_version into $zxing_wasm"
  "${sudo[@]}" npm install --prefix "$zxing_wasm" --no-audit --no-fund --no-save "zxing-wasm@$zxing_wasm_version" ||
    echo "warning: zxing-wasm not installed; the rMQR read-back tests will say so" >&2
fi
