#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared library for bindings: it exports the krmr_ functions and nothing
# else, and a program that loads it with dlopen reads the bundled example
# through it (shared_test.c).
#   shared_test.sh LIBRARY PROGRAM EXAMPLE.krm
set -euo pipefail
lib=$1 program=$2 example=$3
command -v nm >/dev/null || { echo "skipped: nm is missing (Debian binutils)"; exit 77; }
# The linker's own bounds of sections (which coverage instrumentation adds)
# are not the library's.
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBR]$/ && $3 !~ /^__(start|stop)_/ { print $3 }' |
           sort)
echo "exported: $(tr '\n' ' ' <<<"$exported")"
others=$(grep -v '^krmr_' <<<"$exported" || true)
[ -z "$others" ] || { echo "exported besides the krmr_ functions: $others"; exit 1; }
grep -qx krmr_crc32_update <<<"$exported" || { echo "krmr_crc32_update is not exported"; exit 1; }
"$program" "$lib" "$example"
