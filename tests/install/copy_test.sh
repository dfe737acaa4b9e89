#!/usr/bin/env bash
# The reader's files may be copied into a product, and build there alone.
# LICENSE is the MIT licence, and every file of reader/ says so in an SPDX
# line at its top, or a file that cannot hold one (the tests' example
# container) in FILE.license beside it; the files a product copies also name
# their copyright holder. krm_reader.c, krm_reader.h and krm_format.h, copied alone
# into a scratch product with examples/reader-consumer's program, build with
# the host's C compiler (C99, warnings as errors) into a program that reads the
# packed example (valid, with Krmunpack's CRC-32s) and a cut copy (invalid),
# and for a Cortex-M0+ (freestanding).
#   copy_test.sh WORK_DIR KRMPACK EXAMPLES_DIR
set -euo pipefail
work=$1 krmpack=$2 examples=$3
src=$(cd "$(dirname "$0")/../.." && pwd)
command -v cc >/dev/null || { echo "skipped: no C compiler (cc)"; exit 77; }
command -v arm-none-eabi-gcc >/dev/null || {
  echo "skipped: arm-none-eabi-gcc is missing (Debian gcc-arm-none-eabi)"; exit 77; }

head -1 "$src/LICENSE" | grep -qx 'MIT License' || { echo "LICENSE is not the MIT licence"; exit 1; }
grep -q '^Copyright (c) [0-9]\{4\} ' "$src/LICENSE" || { echo "LICENSE holds no copyright line"; exit 1; }
grep -q '^Permission is hereby granted, free of charge' "$src/LICENSE" ||
  { echo "LICENSE holds no grant"; exit 1; }
missing=0 count=0
while IFS= read -r -d '' f; do
  count=$((count + 1))
  notice=$f
  [ -f "$f.license" ] && notice=$f.license
  head -2 "$notice" | grep -q 'SPDX-License-Identifier: MIT\b' || { echo "no SPDX line: ${f#$src/}"; missing=1; }
done < <(find "$src/reader" -type f -print0)
# The files a product copies carry the copyright notice that the licence
# asks copies to keep.
for f in krm_reader.c krm_reader.h krm_format.h krm_reader_fast.h; do
  head -2 "$src/reader/$f" | grep -q 'SPDX-FileCopyrightText: [0-9]\{4\} ' ||
    { echo "no SPDX-FileCopyrightText line: reader/$f"; missing=1; }
done
[ $missing -eq 0 ] || exit 1
echo "$count files of reader/ carry SPDX-License-Identifier: MIT"

rm -rf "$work"
mkdir -p "$work/product/krm"
cp "$src/reader/krm_reader.c" "$src/reader/krm_reader.h" "$src/reader/krm_format.h" "$work/product/krm/"
cp "$examples/reader-consumer/consumer.c" "$work/product/"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$work/product/krm" -o "$work/product/consumer" \
   "$work/product/consumer.c" "$work/product/krm/krm_reader.c"
arm-none-eabi-gcc -std=c99 -Os -mcpu=cortex-m0plus -mthumb -ffreestanding -Wall -Wextra -Wpedantic \
   -Werror -c "$work/product/krm/krm_reader.c" -o "$work/product/krm_reader.m0plus.o"
arm-none-eabi-size "$work/product/krm_reader.m0plus.o"

# Krmpack takes names relative to its own folder.
rel=$(realpath --relative-to="$(dirname "$krmpack")" "$work")
cp "$examples/example.h00" "$examples/example.h01" "$work/"
"$krmpack" "$rel/example.krm" "$rel/example.h00" "$rel/example.h01" >/dev/null
head -c 50000 "$work/example.krm" > "$work/cut.krm"
crcs=$("$(dirname "$krmpack")/Krmunpack" --info "$work/example.krm" | sed -n 's/^CRC-32 *//p')
out=$("$work/product/consumer" "$work/example.krm")
echo "$out"
[ "${out#*CRC-32 }" = "$crcs" ] || { echo "CRC-32s differ from Krmunpack's: $crcs"; exit 1; }
status=0
"$work/product/consumer" "$work/cut.krm" || status=$?
[ $status -eq 1 ] || { echo "a cut container must be invalid (status $status)"; exit 1; }
