#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The small build of the reader library for a Cortex-M0+ at -Os, as a firmware
# links it: a program that calls every function a bootloader needs (all but
# krmr_fault_name, whose texts a firmware that never calls it must not carry,
# and krmr_read_past_signature, which is for tools that show a container;
# krmr_crc32_update, the check of the slot at boot, among them), linked with
# --gc-sections. Counts the library's code and constants and the
# libgcc helpers it pulls in (its loop of whole bytes in Thumb-1 assembly, as
# the Cortex-M0+ build takes it), and fails above 1,536 bytes.
#   m0plus_size.sh WORK_DIR
set -euo pipefail
work=$1
src=$(cd "$(dirname "$0")/.." && pwd)
cc=arm-none-eabi-gcc
command -v $cc >/dev/null || { echo "skipped: $cc is missing (Debian gcc-arm-none-eabi)"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
flags=(-Os -mthumb -mcpu=cortex-m0plus -ffreestanding -std=c99 -ffunction-sections -fdata-sections
       -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wcast-qual -Werror)
$cc "${flags[@]}" -c "$src/krm_reader.c" -o "$work/krm_reader.o"
cat > "$work/user.c" <<'C'
#include "krm_reader.h"
const uint8_t* volatile in_at;
volatile size_t sizes;
volatile uint32_t sink;
static uint8_t page[1024];
void entry(void) {
  static krmr_reader r;
  size_t used, made;
  krmr_fault f;
  if (!krmr_resumable(&r)) krmr_init(&r);
  sink = (uint32_t)krmr_feed(&r, in_at, sizes, &used, page, sizeof page, &made);
  sink = (uint32_t)krmr_finish(&r);
  f = krmr_fault_of(&r);
  sink = f.offset + f.bit + f.image_offset + f.found + f.expected + f.block + (uint32_t)f.kind;
  sink = krmr_crc32(&r, KRMR_CRC_IMAGE) + krmr_container_bytes(&r) + krmr_image_bytes(&r);
  sink = krmr_crc32_update(sink, in_at, sizes);
  for (;;) sink = page[sizes];
}
C
# The user's code is left out of the count: only the input sections that the
# link took from the library and from libgcc.
$cc "${flags[@]}" -I"$src" -c "$work/user.c" -o "$work/user.o"
$cc -mthumb -mcpu=cortex-m0plus -nostartfiles -nostdlib -Wl,--gc-sections -Wl,-e,entry \
    -Wl,-Map,"$work/linked.map" "$work/user.o" "$work/krm_reader.o" -lgcc -o "$work/linked.elf"
arm-none-eabi-size "$work/krm_reader.o" "$work/linked.elf"
read -r _ data bss _ < <(arm-none-eabi-size "$work/krm_reader.o" | tail -1)
[ "$data" -eq 0 ] && [ "$bss" -eq 0 ] || { echo "the library must hold no static state"; exit 1; }
! arm-none-eabi-nm "$work/linked.elf" | grep -q krmr_fault_name || {
  echo "krmr_fault_name was linked into a program that never calls it"; exit 1; }
arm-none-eabi-nm "$work/linked.elf" | grep -q krmr_nibble_at_ || {
  echo "the Cortex-M0+ build did not take the loop in assembly (KRMR_ASM)"; exit 1; }
# The map's lines of input sections placed in flash: [name] 0xADDRESS 0xSIZE
# FILE (the name stands on the line before when it is long), under an output
# section (at the line's start) that takes room in flash.
total=0
while read -r size; do
  total=$((total + size))
done < <(awk '
  /^Linker script and memory map/ { placed = 1 }
  placed && /^\./ { flash = $1 ~ /^\.(text|rodata|data)$/ }
  placed && flash && NF >= 3 && $(NF-2) ~ /^0x/ && $NF ~ /(krm_reader\.o|libgcc\.a.*)$/ {
    print $(NF-1) }' "$work/linked.map")
echo "Cortex-M0+ -Os, linked: $total bytes of code and constants from the library and libgcc" \
     "(at most 1536)"
[ "$total" -gt 0 ] && [ "$total" -le 1536 ]
