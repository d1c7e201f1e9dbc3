#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages on a fresh Debian 12, as a user gets them: a debootstrap of
# bookworm in a folder of its own under /tmp, `apt-get install ./*.deb` there, then
# in it the tool (a numbered series read back, an EMF, the manual page and the bash
# completion), a program of another project built against the installed
# libtessmaru-dev (CMake, then pkg-config --static) and the window on Xvfb. The folder
# is removed at the end, whatever happened. Not part of `make test`: it needs root,
# a Debian mirror and about three minutes (most of it debootstrap and apt-get).
#
#   bash scripts/check-packages.sh [PACKAGES-FOLDER]    (default: build/packages)
#   DEBIAN_MIRROR=URL to use another mirror than the first this machine's apt uses.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
packages=$(cd "${1:-$here/build/packages}" && pwd)
# The mirror this machine's apt already uses, from its sources (one-line or deb822).
machine_mirror() {
  grep -hoE '(https?|file)://[^ ]+' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v -- '-security' | head -1
}
mirror=${DEBIAN_MIRROR:-$(machine_mirror)}
[ -n "$mirror" ] || { echo "check-packages.sh: no Debian mirror in apt's sources; set DEBIAN_MIRROR" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check-packages.sh: debootstrap and chroot need root" >&2; exit 1; }
compgen -G "$packages/*.deb" >/dev/null || { echo "no packages in $packages: run make package" >&2; exit 1; }
command -v debootstrap >/dev/null || bash "$here/scripts/deps.sh" check

root=$(mktemp -d /tmp/tessmaru-debian12.XXXXXX)
mounts=()
cleanup() {
  local m
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  # Nothing of the machine may be removed through a mount left behind.
  if findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "check-packages.sh: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
mount_in() {  # mount_in TYPE-OR-BIND SOURCE TARGET
  mkdir -p "$root/$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$root/$3"; else mount -t "$1" "$2" "$root/$3"; fi
  mounts+=("$root/$3")
}

echo "== debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
mount_in proc proc proc
mount_in sysfs sys sys
mount_in bind /dev dev
mount_in devpts devpts dev/pts
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/check/debs"
cp "$packages"/*.deb "$root/check/debs/"
cp -r "$here/tests/consumer/project" "$root/check/consumer"

in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$1"; }

echo "== apt-get install ./*.deb"
in_root 'apt-get update -qq && cd /check/debs && apt-get install -y -qq ./*.deb >/check/install.log 2>&1 || { tail -30 /check/install.log; exit 1; }
  dpkg-query -W tessmaru tessmaru-gui libtessmaru-dev'
# The readers and the X server of the checks, and the compiler of the consumer.
in_root 'apt-get install -y -qq --no-install-recommends zbar-tools xvfb xauth g++ make cmake pkg-config >/check/tools.log 2>&1 || { tail -30 /check/tools.log; exit 1; }'

echo "== the tool"
in_root '
  cd /check
  tessmaru --version
  # A numbered series of four structured-append symbols with a comment line (drawn
  # with the fonts the package depends on); zbar joins the four into the text.
  text="Tessmaru on a fresh Debian 12: a numbered series of structured-append symbols, read back by zbarimg."
  tessmaru --series connect -n 4 --numbering head --comment-up "part" --columns 2 -o series.png "$text"
  decoded=$(zbarimg --raw -q series.png 2>/dev/null)
  [ "$decoded" = "$text" ] || { echo "series.png reads: $decoded"; exit 1; }
  echo "series.png: 4 numbered symbols, read back as the text"
  tessmaru -o hello.emf "HELLO EMF"
  [ "$(od -An -c -j40 -N4 hello.emf | tr -d " ")" = EMF ] || { echo "hello.emf has no EMF signature"; exit 1; }
  echo "hello.emf: $(stat -c %s hello.emf) bytes, an EMF"
  test -s /usr/share/man/man1/tessmaru.1.gz
  offered=$(bash --norc -c "source /usr/share/bash-completion/completions/tessmaru; COMP_WORDS=(tessmaru -l \"\"); COMP_CWORD=2; _tessmaru; echo \${COMPREPLY[*]}")
  [ "$offered" = "L M Q H" ] || { echo "bash completion of -l offers: $offered"; exit 1; }
  echo "bash completion of -l: $offered"'

echo "== a program built against libtessmaru-dev"
in_root '
  cd /check/consumer
  cmake -S . -B build-cmake >/check/consumer.log && cmake --build build-cmake >>/check/consumer.log
  (cd build-cmake && ./readme_component && ./readme_encoder | head -1)
  [ "$(zbarimg --raw -q build-cmake/hello.png 2>/dev/null)" = "HELLO WORLD" ]
  echo "CMake: built and read back"
  mkdir -p build-pkg
  g++ -std=c++20 -o build-pkg/readme_component readme_component.cpp $(pkg-config --static --cflags --libs tessmaru)
  g++ -std=c++20 -o build-pkg/readme_encoder readme_encoder.cpp $(pkg-config --cflags --libs tessmaru-encoder)
  (cd build-pkg && ./readme_component && ./readme_encoder | head -1)
  [ "$(zbarimg --raw -q build-pkg/hello.png 2>/dev/null)" = "HELLO WORLD" ]
  echo "pkg-config --static: built and read back"'

echo "== the window on Xvfb"
in_root '
  cd /check
  export XDG_RUNTIME_DIR=/check/runtime && mkdir -m 700 -p $XDG_RUNTIME_DIR
  timeout 60 xvfb-run -a tessmaru-gui --screenshot window.png
  [ "$(head -c 8 window.png | od -An -tx1 | tr -d " ")" = 89504e470d0a1a0a ]
  zbarimg --raw -q window.png >/dev/null 2>&1 && echo "window.png: the window opened and its symbol reads back"'
echo "== all checks passed on a fresh Debian 12"
