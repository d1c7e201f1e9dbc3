#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a folder of its own, moves it, builds the README's examples
# against it as another project would (CMake config, then pkg-config), runs them and
# reads the PNG back with zbarimg. The component example is also built with other texts in
# place of its "HELLO WORLD", as people copy it: a URL and 1500 bytes, each read back at the
# smallest version that holds it.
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
    "$source_dir/README.md" | sed 's/^[[:space:]]*//' | while IFS= read -r line; do
    [ -z "$line" ] || grep -qxF -- "$line" "$work/program-lines" || { echo "README line not in $(basename "$3"): $line"; exit 1; }
  done
}
same_as_readme '#include <tessmaru/QRCode.h>' 'SavePng(' "$project/readme_component.cpp"
same_as_readme 'q.symbology = tessmaru::TQRSymbology::rmqr;' 'r.width x r.height' "$project/readme_encoder.cpp"

# The example with other texts: name, text, the smallest version at M (the one the dry
# runs of the version find: 4 for B41,A13; 32, the first whose M holds 1500 bytes).
url='https://example.org/tessmaru/readme?text=HELLO%20WORLD'
long=
for _ in $(seq 40); do long+='the quick brown fox jumps over the lazy dog '; done
long=${long:0:1500}
variants=$work/variants
mkdir -p "$variants"
texts=(url bytes1500)
declare -A text=([url]=$url [bytes1500]=$long) version=([url]=4 [bytes1500]=32)
for name in "${texts[@]}"; do
  grep -q '"HELLO WORLD"' "$project/readme_component.cpp"
  TEXT=${text[$name]} awk '{ i = index($0, "\"HELLO WORLD\""); if (i) $0 = substr($0, 1, i) ENVIRON["TEXT"] substr($0, i + 12); print }' \
    "$project/readme_component.cpp" >"$variants/readme_component_$name.cpp"
done
# Shared libraries, when the build made them, are found where they were installed.
libdir=$(dirname "$(dirname "$(find "$prefix" -name tessmaru.pc)")")

readback() {  # readback PNG TEXT VERSION: the PNG reads TEXT at 4 pixels a module of VERSION
  decoded=$(zbarimg --raw -q "$1")
  [ "$decoded" = "$2" ] || { echo "$1 reads '$decoded', not '$2'"; exit 1; }
  side=$(( (17 + 4 * $3 + 8) * 4 ))
  python3 - "$1" "$side" <<'PY' || exit 1
import struct, sys
with open(sys.argv[1], 'rb') as f:
    width, height = struct.unpack('>II', f.read(24)[16:24])
if (width, height) != (int(sys.argv[2]),) * 2:
    sys.exit(f"{sys.argv[1]}: {width} x {height} pixels, not the {sys.argv[2]} of the smallest version")
PY
}

check() {  # check PROGRAM-FOLDER: runs the programs there and reads the symbols back
  (cd "$1" && LD_LIBRARY_PATH=$libdir ./readme_component && LD_LIBRARY_PATH=$libdir ./readme_encoder >encoder.txt)
  readback "$1/hello.png" "HELLO WORLD" 1
  head -1 "$1/encoder.txt" | grep -qx "version 1, mask [0-7], 21 modules" || { echo "$1: encoder printed:"; cat "$1/encoder.txt"; exit 1; }
  tail -1 "$1/encoder.txt" | grep -qx "R13x43, 43 x 13 modules" || { echo "$1: encoder printed:"; tail -1 "$1/encoder.txt"; exit 1; }
  for name in "${texts[@]}"; do
    mkdir -p "$1/$name"
    (cd "$1/$name" && LD_LIBRARY_PATH=$libdir "../readme_component_$name")
    readback "$1/$name/hello.png" "${text[$name]}" "${version[$name]}"
  done
}

# CMake: find_package(tessmaru CONFIG REQUIRED), nothing else on the paths.
"$cmake" -S "$project" -B "$work/cmake" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  -DREADME_VARIANTS="$variants" >"$work/cmake.log"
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
for name in "${texts[@]}"; do
  "$cxx" -std=c++20 -o "$work/pkg/readme_component_$name" "$variants/readme_component_$name.cpp" \
    $(pkg-config "${static[@]}" --cflags --libs tessmaru)
done
check "$work/pkg"
echo "pkg-config ${static[*]}: both programs built and read back"
