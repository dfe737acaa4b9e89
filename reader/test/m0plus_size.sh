#!/usr/bin/env bash
# The small build of the reader library for a Cortex-M0+ at -Os: code and
# constant data as `size` counts them, all of the library (decoding, every
# check, the CRC-32s). Fails above 1,536 bytes.
#   m0plus_size.sh WORK_DIR
set -euo pipefail
work=$1
src=$(cd "$(dirname "$0")/.." && pwd)
cc=arm-none-eabi-gcc
command -v $cc >/dev/null || { echo "skipped: $cc is missing (Debian gcc-arm-none-eabi)"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
$cc -Os -mthumb -mcpu=cortex-m0plus -ffreestanding -std=c99 -Wall -Wextra -Wpedantic -Wshadow \
    -Wconversion -Wsign-conversion -Wcast-qual -Werror -c "$src/krm_reader.c" -o "$work/krm_reader.o"
arm-none-eabi-size "$work/krm_reader.o"
read -r text data bss _ < <(arm-none-eabi-size "$work/krm_reader.o" | tail -1)
total=$((text + data))
echo "Cortex-M0+ -Os: $text bytes of code and constants, $data of data, $bss of bss: $total in all (budget 1536)"
[ "$bss" -eq 0 ] || { echo "the library must hold no static state"; exit 1; }
[ "$total" -le 1536 ]
