#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program's main job: the main window when a display is there, otherwise the
# symbol of the window's initial text drawn on the terminal and written to a file.
set -euo pipefail
build=${1:-build}
text='ここにQRコードにしたい文字列を入れます'
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/app/tessmaru-gui" ]; then
  echo "Starting the main window ($build/app/tessmaru-gui)."
  exec "$build/app/tessmaru-gui"
fi
"$build/cli/tessmaru" -m byte -l L --info "$text"
out="$build/initial.png"
"$build/cli/tessmaru" -m byte -l L -o "$out" "$text"
echo "The symbol of \"$text\" (code page 932, byte mode, level L) is drawn above and written to $out."
