#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages "${BASE_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

cmake --preset dev
cmake --build --preset dev
ctest --preset dev
