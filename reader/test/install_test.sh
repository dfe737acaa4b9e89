#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed reader library works for a user: `cmake --install` of its
# component into a scratch prefix, then examples/reader-consumer built against
# it with find_package(KrmReader) and with pkg-config, each run on the packed
# example (the CRC-32s must be Krmunpack's) and on a cut copy (invalid).
#   install_test.sh BUILD_DIR WORK_DIR EXAMPLES_DIR KRMPACK
set -euo pipefail
build=$1 work=$2 examples=$3 krmpack=$4
consumer="$examples/reader-consumer"
command -v pkg-config >/dev/null || { echo "skipped: pkg-config is missing (Debian pkg-config)"; exit 77; }
command -v cc >/dev/null || { echo "skipped: no C compiler (cc)"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --component reader --prefix "$work/prefix" >/dev/null
for f in include/krm_reader.h lib/libkrm_reader.a lib/cmake/KrmReader/KrmReaderConfig.cmake \
         lib/pkgconfig/krm_reader.pc; do
  [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cmake -S "$consumer" -B "$work/with-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/with-pkg-config" "$consumer/consumer.c" \
  $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs krm_reader)

# Krmpack takes names relative to its own folder.
rel=$(realpath --relative-to="$(dirname "$krmpack")" "$work")
cp "$examples/example.h00" "$examples/example.h01" "$work/"
"$krmpack" "$rel/example.krm" "$rel/example.h00" "$rel/example.h01" >/dev/null
head -c 50000 "$work/example.krm" > "$work/cut.krm"
crcs=$("$(dirname "$krmpack")/Krmunpack" --info "$work/example.krm" | sed -n 's/^CRC-32 *//p')
echo "Krmunpack: $crcs"
for exe in "$work/with-cmake/reader-consumer" "$work/with-pkg-config"; do
  out=$("$exe" "$work/example.krm")
  echo "$(basename "$exe"): $out"
  [ "${out#*CRC-32 }" = "$crcs" ] || { echo "CRC-32s differ from Krmunpack's"; exit 1; }
  status=0
  out=$("$exe" "$work/cut.krm") || status=$?
  echo "$(basename "$exe") on a cut copy: $out (status $status)"
  [ $status -eq 1 ] || { echo "a cut container must be invalid"; exit 1; }
done
