#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Doxygen's input filter for our headers: their contracts are plain // comments, which
# Doxygen reads as documentation once they are ///, and ///< after a member.
set -euo pipefail
sed -e '/SPDX-License-Identifier/d' \
    -e 's|^\([[:space:]]*\)//\([^/]\)|\1///\2|' \
    -e 's|^\([[:space:]]*\)//$|\1///|' \
    -e 's|\([;,{]\)\([[:space:]]*\)//\([^/]\)|\1\2///<\3|' "$1"
