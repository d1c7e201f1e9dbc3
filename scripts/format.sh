#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats C++ files with the repository's .clang-format, in place.
#   scripts/format.sh          the .cpp and .h files this branch changes against main, committed
#                              or not (on main itself: those changed in the work tree), and the
#                              untracked ones
#   scripts/format.sh FILE...  the files named, relative to the repository's top
# Never the whole tree by default: branches edit files in parallel, and a tree-wide
# reformat would conflict with every one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${CLANG_FORMAT:-clang-format}
command -v "$tool" >/dev/null || { echo "format: $tool not found; make deps installs it" >&2; exit 1; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  against=${FORMAT_BASE:-main}
  base=$(git merge-base "$against" HEAD) || {
    echo "format: no common commit with $against; set FORMAT_BASE or name the files (FILES=...)" >&2
    exit 1
  }
  mapfile -t files < <({
    git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'
    git ls-files --others --exclude-standard -- '*.cpp' '*.h'
  } | sort -u)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no C++ file changed"
  exit 0
fi
"$tool" -i --style=file -- "${files[@]}"
printf 'formatted %s\n' "${files[@]}"
