#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a folder of its own, moves it, builds the README's examples
# against it as another project would (CMake config, then pkg-config), runs them and
# reads the PNG back with zbarimg.
set -euo pipefail
build=$1 project=$2 work=$3 cmake=$4 cxx=$5

need() {
  command -v "$1" >/dev/null && return
  if [ "${CI:-}" = true ]; then echo "not installed: $1 (scripts/deps.sh installs it)"; exit 1; fi
  echo "not installed: $1"; exit 77
}
need zbarimg
need pkg-config

rm -rf "$work" && mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/installed" >"$work/install.log"
# The package names no path of the machine that built it, and works where it is moved.
source_dir=$(cd "$project/../../.." && pwd)
if grep -rlF -e "$build" -e "$source_dir" -e "$work/installed" "$work/installed" --include='*.cmake' --include='*.pc'; then
  echo "the files above name a path of the build"; exit 1
fi
prefix=$work/moved
mv "$work/installed" "$prefix"

# The programs hold the README's examples as written there: every line of the README's
# block from FIRST to LAST is a line of FILE, indentation aside.
same_as_readme() {  # same_as_readme FIRST LAST FILE
  sed 's/^[[:space:]]*//' "$3" >"$work/program-lines"
  awk -v first="$1" -v last="$2" 'index($0, first) { on = 1 } on && /^    / { print substr($0, 5) } on && index($0, last) { exit }' \
    "$source_dir/README.md" | while IFS= read -r line; do
    [ -z "$line" ] || grep -qxF -- "$line" "$work/program-lines" || { echo "README line not in $(basename "$3"): $line"; exit 1; }
  done
}
same_as_readme '#include <tessmaru/QRCode.h>' 'SavePng(' "$project/readme_component.cpp"
same_as_readme 'q.symbology = tessmaru::TQRSymbology::rmqr;' 'r.width x r.height' "$project/readme_encoder.cpp"
# Shared libraries, when the build made them, are found where they were installed.
libdir=$(dirname "$(dirname "$(find "$prefix" -name tessmaru.pc)")")

check() {  # check PROGRAM-FOLDER: runs the two programs there and reads the symbol back
  (cd "$1" && LD_LIBRARY_PATH=$libdir ./readme_component && LD_LIBRARY_PATH=$libdir ./readme_encoder >encoder.txt)
  decoded=$(zbarimg --raw -q "$1/hello.png")
  [ "$decoded" = "HELLO WORLD" ] || { echo "$1: hello.png reads '$decoded'"; exit 1; }
  head -1 "$1/encoder.txt" | grep -qx "version 1, mask [0-7], 21 modules" || { echo "$1: encoder printed:"; cat "$1/encoder.txt"; exit 1; }
  tail -1 "$1/encoder.txt" | grep -qx "R13x43, 43 x 13 modules" || { echo "$1: encoder printed:"; tail -1 "$1/encoder.txt"; exit 1; }
}

# CMake: find_package(tessmaru CONFIG REQUIRED), nothing else on the paths.
"$cmake" -S "$project" -B "$work/cmake" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log"
"$cmake" --build "$work/cmake" >>"$work/cmake.log"
check "$work/cmake"
echo "CMake: both programs built against $prefix and read back"

# pkg-config, linked statically against the package's libraries.
export PKG_CONFIG_PATH=$libdir/pkgconfig
mkdir -p "$work/pkg"
if compgen -G "$libdir/libtessmaru.so*" >/dev/null; then static=(); else static=(--static); fi
"$cxx" -std=c++20 -o "$work/pkg/readme_component" "$project/readme_component.cpp" \
  $(pkg-config "${static[@]}" --cflags --libs tessmaru)
"$cxx" -std=c++20 -o "$work/pkg/readme_encoder" "$project/readme_encoder.cpp" \
  $(pkg-config "${static[@]}" --cflags --libs tessmaru-encoder)
check "$work/pkg"
echo "pkg-config ${static[*]}: both programs built and read back"
