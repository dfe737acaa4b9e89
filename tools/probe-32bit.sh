#!/usr/bin/env bash
# Tells whether this machine runs 32-bit x86 programs: some kernels are built
# without that, and then wine's 32-bit loader cannot start either. Asks the
# kernel itself: assembles the smallest static i386 program (it only exits)
# and runs it. Status 0 when it ran; otherwise status 1 and one line saying
# why, e.g. "this machine cannot run 32-bit x86 programs (a static i386
# program: Exec format error)".
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '.globl _start\n_start:\n  movl $1, %%eax\n  xorl %%ebx, %%ebx\n  int $0x80\n' >"$work/exit.s"
if ! as --32 -o "$work/exit.o" "$work/exit.s" 2>"$work/err" ||
  ! ld -m elf_i386 -o "$work/exit32" "$work/exit.o" 2>>"$work/err"; then
  echo "no 32-bit x86 program could be made to ask ($(head -n1 "$work/err"))"
  exit 1
fi
why=$("$work/exit32" 2>&1)
status=$?
[ "$status" -eq 0 ] && exit 0
# The shell's report ends with the system's reason: "...: Exec format error".
echo "this machine cannot run 32-bit x86 programs (a static i386 program: ${why##*: })"
exit 1
