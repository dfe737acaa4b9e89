#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The reader library's tests on another machine: built with a cross compiler
# for ARCH (armhf: 32-bit ARM; s390x: big-endian), linked statically and run
# under qemu-user, in both builds; on armhf the small build also with its
# loop in the Thumb-1 assembly that a Cortex-M0 takes (KRMR_ASM=1, the same
# instructions in ARMv7's encodings). The cases are the packed example, a few
# images and damaged copies of them, each with the verdict the independent
# reading gives on this host (make_cases).
#   cross_test.sh ARCH WORK_DIR MAKE_CASES EXAMPLE_CONTAINER
set -euo pipefail
arch=$1 work=$2 make_cases=$3 example=$4
case "$arch" in
  armhf) cc=arm-linux-gnueabihf-gcc qemu=qemu-arm-static package=gcc-arm-linux-gnueabihf ;;
  s390x) cc=s390x-linux-gnu-gcc qemu=qemu-s390x-static package=gcc-s390x-linux-gnu ;;
  *) echo "unknown architecture $arch"; exit 2 ;;
esac
command -v $cc >/dev/null || { echo "skipped: $cc is missing (Debian $package)"; exit 77; }
command -v $qemu >/dev/null || { echo "skipped: $qemu is missing (Debian qemu-user-static)"; exit 77; }
src=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$work"
mkdir -p "$work"
"$make_cases" "$example" "$work"

builds=(fast small)
[ "$arch" = armhf ] && builds+=(small-asm)
for build in "${builds[@]}"; do
  flags=()
  [ $build = fast ] && flags=(-DKRMR_FAST=1)
  [ $build = small-asm ] && flags=(-DKRMR_ASM=1)
  $cc -std=c99 -O2 -static -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion \
      -Wcast-qual -Werror "${flags[@]}" -I"$src" -o "$work/reader-test-$build" \
      "$src/krm_reader.c" "$src/test/cross_main.c"
  echo "$arch, $build build:"
  $qemu "$work/reader-test-$build" "$work"
done
