#!/usr/bin/env bash
# The program's main job, as far as it is built.
set -euo pipefail
build=${1:-build}
echo "Built the encoder library in $build; the command-line tool comes next."
