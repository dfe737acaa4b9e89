#!/usr/bin/env bash
# The main job: builds the release Krmpack and packs the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages "${BASE_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release

# Krmpack takes every name relative to its own directory, so the example's
# two Intel HEX sources, one per bank, are named from build/release/.
out=build/release
"$out/Krmpack" example.krm ../../examples/example.h00 ../../examples/example.h01
echo
ls -l "$out/example.krm"

# Krmunpack takes names as given, relative to the working directory: check
# the container and show where each bank holds firmware.
"$out/Krmunpack" --info "$out/example.krm"
