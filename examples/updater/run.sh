#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The updater on an emulated micro:bit: builds it with arm-none-eabi-gcc on
# the reader's small build (krm_reader.c, krm_reader.h, krm_format.h) and runs
# it under qemu-system-arm, once per case. Each case's update is a file the
# board reads over its link (semihosting): a header with the image CRC-32 the
# update carries, then the container.
#   page-cut    the packed example; the power goes while slot page 70 is
#               programmed, the next boot resumes from the journal
#   record-cut  the same, the power going while page 100's journal record is
#               written
#   bit-flip    the example with byte 0x100 ^= 0x04: a valid container of
#               another image, refused for the CRC-32 the update carries
#               (the example's) before any erase
#   cut-short   the example's first 50,000 bytes: refused for the fault
#   firmware    real code: firmware/app.c, C with newlib-nano and libm built
#               for the Cortex-M0 here, its first 56 KiB in bank 0 and the
#               rest in bank 1; updated whole
# The CRC-32s the board must print, and the fault it must name, come from
# Krmunpack --info --json. Prints each run's output, then the program's size
# and the instructions per image byte of each pass, for the example and for
# the firmware.
#   run.sh WORK_DIR KRMPACK     (Krmunpack beside Krmpack)
set -euo pipefail
work=$1 krmpack=$2
krmunpack=$(dirname "$krmpack")/Krmunpack
here=$(cd "$(dirname "$0")" && pwd)
reader=$(cd "$here/../../reader" && pwd)
cc=arm-none-eabi-gcc
qemu=qemu-system-arm
command -v $cc >/dev/null || { echo "skipped: $cc is missing (Debian gcc-arm-none-eabi)"; exit 77; }
command -v $qemu >/dev/null || { echo "skipped: $qemu is missing (Debian qemu-system-arm)"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 77; }
[[ $($cc -mthumb -mcpu=cortex-m0 -print-file-name=libc_nano.a) == /* ]] ||
  { echo "skipped: newlib-nano is missing (Debian libnewlib-arm-none-eabi)"; exit 77; }

rm -rf "$work"
mkdir -p "$work"

# The image CRC-32 an update carries, the one place it comes from: the
# manifest Krmpack wrote with the container (image.crc32.image), once
# Krmunpack has checked the container against it.
#   image_crc32_of CONTAINER MANIFEST
image_crc32_of() {
  "$krmunpack" --verify --manifest "$2" "$1" >/dev/null &&
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["image"]["crc32"]["image"])' "$2"
}
# The image CRC-32 a container's image has, as Krmunpack --info gives it:
# what the board must find in it.
image_crc32_in() {
  "$krmunpack" --info --json "$1" | python3 -c 'import json, sys; print(json.load(sys.stdin)["image_crc32"])'
}

# make_update CONTAINER IMAGE_CRC32 UPDATE: the file the link delivers.
make_update() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
container = open(sys.argv[1], "rb").read()
head = struct.pack("<III", 0x554D524B, int(sys.argv[2], 16), len(container))
open(sys.argv[3], "wb").write(head + struct.pack("<I", zlib.crc32(head)) + container)
PY
}

# The containers. Krmpack takes names relative to its own folder.
rel=$(realpath --relative-to="$(dirname "$krmpack")" "$work")
cp "$here/../example.h00" "$here/../example.h01" "$work/"
"$krmpack" --manifest "$rel/example.json" "$rel/example.krm" "$rel/example.h00" \
  "$rel/example.h01" >/dev/null
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
data = bytearray(open(f"{work}/example.krm", "rb").read())
open(f"{work}/cut-short.krm", "wb").write(data[:50000])
data[0x100] ^= 0x04
open(f"{work}/bit-flip.krm", "wb").write(data)
PY
# Real code: the firmware linked as a product links it, its binary split
# after 56 KiB into the two banks.
$cc -Os -mthumb -mcpu=cortex-m0 -std=c99 -ffunction-sections -fdata-sections -Wall -Wextra -Werror \
    --specs=nano.specs --specs=nosys.specs -nostartfiles -u _printf_float -u _scanf_float \
    -T "$here/firmware/app.ld" -Wl,--gc-sections "$here/firmware/app.c" -lm -o "$work/app.elf" \
    2> >(grep -v 'is not implemented and will always fail' >&2)
arm-none-eabi-objcopy -O binary "$work/app.elf" "$work/app.bin"
head -c 57344 "$work/app.bin" > "$work/app0.bin"
tail -c +57345 "$work/app.bin" > "$work/app1.bin"
"$krmpack" --manifest "$rel/firmware.json" "$rel/firmware.krm" "$rel/app0.bin" "$rel/app1.bin" \
  >/dev/null

example_crc=$(image_crc32_of "$work/example.krm" "$work/example.json")
make_update "$work/example.krm" "$example_crc" "$work/example.update"
make_update "$work/bit-flip.krm" "$example_crc" "$work/bit-flip.update"
make_update "$work/cut-short.krm" "$example_crc" "$work/cut-short.update"
firmware_crc=$(image_crc32_of "$work/firmware.krm" "$work/firmware.json")
make_update "$work/firmware.krm" "$firmware_crc" "$work/firmware.update"

# What Krmunpack says of a container: its CRC-32s, or its fault's place.
facts() {
  { "$krmunpack" --info --json "$1" 2>/dev/null || true; } | python3 -c '
import json, re, sys
j = json.load(sys.stdin)
if j["valid"]:
    print("CRC-32 image %s, bank 0 %s, bank 1 %s" % (j["image_crc32"], j["banks"][0]["crc32"], j["banks"][1]["crc32"]))
else:
    m = re.search(r"offset 0x([0-9A-F]+) bit (\d), after ([\d,]+) of", j["fault"])
    print("at offset 0x%s bit %s, after %s image bytes" % (m[1], m[2], m[3].replace(",", "")))'
}

flags=(-Os -mthumb -mcpu=cortex-m0 -ffreestanding -std=c99 -ffunction-sections -fdata-sections
       -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wcast-qual -Werror)
$cc "${flags[@]}" -c "$reader/krm_reader.c" -o "$work/krm_reader.o"
$cc "${flags[@]}" -c "$here/board.c" -o "$work/board.o"

# build NAME UPDATE CUT_PAGE CUT_IN_RECORD (a CUT_PAGE past the slot: no cut)
build() {
  $cc "${flags[@]}" -I"$reader" -DKRM_LINK="\"$2\"" -DCUT_PAGE="$3"u -DCUT_IN_RECORD="$4" \
      -c "$here/updater.c" -o "$work/$1-updater.o"
  $cc -mthumb -mcpu=cortex-m0 -nostartfiles -nostdlib -T "$here/microbit.ld" -Wl,--gc-sections \
      -Wl,-Map,"$work/$1.map" "$work/$1-updater.o" "$work/board.o" "$work/krm_reader.o" -lgcc \
      -o "$work/$1.elf"
}

# run NAME: the board's output in NAME.out, qemu's status in $status.
run() {
  status=0
  timeout 60 $qemu -M microbit -display none -monitor none -serial none \
      -semihosting-config enable=on,target=native -icount shift=0 -kernel "$work/$1.elf" \
      >"$work/$1.out" 2>&1 || status=$?
  echo "--- $1 (status $status)"
  cat "$work/$1.out"
}

failed=0
# expect NAME LINE: the run's output holds LINE, whole.
expect() {
  grep -qxF -- "$2" "$work/$1.out" || { echo "$1: no line \"$2\""; failed=1; }
}
expect_status() {
  [ "$status" -eq "$2" ] || { echo "$1: status $status, not $2"; failed=1; }
}

expected=$(facts "$work/example.krm")
for cut in page-cut:70:0 record-cut:100:1; do
  IFS=: read -r name page in_record <<<"$cut"
  build "$name" "$work/example.update" "$page" "$in_record"
  run "$name"
  expect_status "$name" 0
  [ "$(grep -c '^power cut' "$work/$name.out")" -eq 1 ] || { echo "$name: not one power cut"; failed=1; }
  expect "$name" "journal: $page pages of this update programmed; resuming"
  for pass in verify program "slot B reads back"; do
    expect "$name" "$pass: $expected"
  done
  expect "$name" "boot record: slot B, image CRC-32 $example_crc"
done

build bit-flip "$work/bit-flip.update" 70 0
run bit-flip
expect_status bit-flip 1
expect bit-flip "verify: $(facts "$work/bit-flip.krm")"
expect bit-flip "verify: image CRC-32 $(image_crc32_in "$work/bit-flip.krm"), not the $example_crc the update carries"
expect bit-flip "not updated; this boot: 0 pages erased, 0 words programmed"

build cut-short "$work/cut-short.update" 70 0
run cut-short
expect_status cut-short 1
grep -qx "verify: invalid: [a-z_]* $(facts "$work/cut-short.krm")" "$work/cut-short.out" ||
  { echo "cut-short: the fault is not the one Krmunpack names"; failed=1; }
expect cut-short "not updated; this boot: 0 pages erased, 0 words programmed"

build firmware "$work/firmware.update" 1000 0
run firmware
expect_status firmware 0
for pass in verify program "slot B reads back"; do
  expect firmware "$pass: $(facts "$work/firmware.krm")"
done
expect firmware "boot record: slot B, image CRC-32 $firmware_crc"

# The size: the input sections the link placed in flash, by the file they
# came from (the map's lines: [name] 0xADDRESS 0xSIZE FILE).
sizes=$(awk '
  function hex(s, n, i) {
    for (i = 3; i <= length(s); ++i) n = n * 16 + index("0123456789abcdef", substr(tolower(s), i, 1)) - 1
    return n
  }
  /^Linker script and memory map/ { placed = 1 }
  placed && /^\./ { flash = $1 ~ /^\.(text|rodata|data)$/ }
  placed && flash && NF >= 3 && $(NF-2) ~ /^0x/ && $(NF-1) ~ /^0x/ {
    file = $NF
    if (file ~ /krm_reader\.o$/ || file ~ /_thumb1_case_uqi\.o)$/) reader += hex($(NF-1))
    else program += hex($(NF-1))
  }
  END { printf "%d %d", reader, program }' "$work/page-cut.map")
read -r reader_bytes program_bytes <<<"$sizes"
read -r _ _ bss _ < <(arm-none-eabi-size "$work/page-cut.elf" | tail -1)
stack=$(sed -n 's/^stack: \([0-9]*\) bytes at most$/\1/p' "$work"/*.out | sort -n | tail -1)
echo "--- size (Cortex-M0, -Os): reader $reader_bytes bytes (with the libgcc helper it needs)," \
     "updater and board $program_bytes; RAM $bss bytes of variables, stack at most $stack bytes"
# Under -icount shift=0 each instruction takes 1 ns of the machine's time,
# which the board's clock line shows (to within a tick of its 16 MHz clock,
# 62.5 ns); then ns per image byte are instructions per image byte.
read -r clock_instructions clock_ns < <(sed -n 's/^clock: \([0-9]*\) instructions in \([0-9]*\) ns$/\1 \2/p' \
                                         "$work/page-cut.out")
if [ -n "${clock_ns:-}" ] && [ $((clock_ns - clock_instructions)) -le 63 ] &&
   [ $((clock_instructions - clock_ns)) -le 63 ]; then
  for name in page-cut firmware; do
    verify=$(sed -n "s/^verify: valid; the reader's calls: \(.*\) ns per image byte$/\1/p" "$work/$name.out")
    read -r program whole < <(sed -n "s/^program: valid, .*; the reader's calls: \(.*\) ns per image byte; the pass, flash work included: \(.*\) ns per image byte$/\1 \2/p" "$work/$name.out")
    check=$(sed -n 's/^boot check: krmr_crc32_update over slot B, \(.*\) ns per image byte$/\1/p' "$work/$name.out")
    what=example
    [ $name = firmware ] && what="firmware (real code)"
    echo "--- $what, instructions per image byte: verify pass $verify; programming pass: reader" \
         "$program, the pass with its flash work $whole; boot check (krmr_crc32_update) $check"
  done
else
  echo "--- the clock does not count instructions on this run: no figures"
fi
exit $failed
