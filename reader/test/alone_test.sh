#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The reader's tests on their own, as a project that takes only reader/ runs
# them: configured from reader/ alone (cmake -S reader, KRMR_TESTS on), built,
# and run with ctest; none of Krmpack's tools or their sources take part.
#   alone_test.sh WORK_DIR
set -euo pipefail
work=$1
src=$(cd "$(dirname "$0")/.." && pwd)
command -v ninja >/dev/null || { echo "skipped: ninja is missing (Debian ninja-build)"; exit 77; }
rm -rf "$work"
cmake -S "$src" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRMR_TESTS=ON >"$work.configure.log" ||
  { cat "$work.configure.log"; exit 1; }
cmake --build "$work" >"$work.build.log" || { tail -50 "$work.build.log"; exit 1; }
# What was built: the library, its oracle and its tests, nothing of the tools.
tree=$(dirname "$src")
for dir in driver unpack hex vlc platform tests; do
  if grep -qF "$tree/$dir/" "$work/build.ninja"; then
    echo "the reader's build takes a file of $dir/"; exit 1
  fi
done
ctest --test-dir "$work" -j "$(nproc)" --output-on-failure
