#!/usr/bin/env bash
# The Windows Krmpack must write byte for byte the containers that the native
# one writes from the same sources, and print the same messages (with CR LF).
#   tools/cross-check.sh NATIVE_KRMPACK KRMPACK_EXE EXAMPLES_DIR EMULATOR...
# Exits 77 (skipped) when the native tool has not been built.
set -euo pipefail
native=$1
winexe=$2
examples=$3
shift 3
emulator=("$@")

if [ ! -x "$native" ]; then
  echo "no native Krmpack at $native: build the dev preset first"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both tools take names relative to their own directory: put them side by side
# with the sources (the bundled example files and a few made here).
cp "$native" "$work/Krmpack"
cp "$winexe" "$work/Krmpack.exe"
find "$examples" -maxdepth 1 -type f -exec cp -t "$work/" {} +
cd "$work"
# Raw sources of every shape the image cares about: short, longer than a
# bank, and empty; the bundled Intel HEX pair; and each HEX file alone.
seq 1 20000 >counting.bin
head -c 3000 counting.bin >short.bin
: >empty.bin

cases=("short.bin" "short.bin counting.bin" "counting.bin short.bin" "empty.bin"
  "counting.bin missing.bin" "example.h00 example.h01" "short.bin example.h01")
for f in "$examples"/*; do
  case "$f" in *.hex | *.HEX | *.h00 | *.H00 | *.h01 | *.H01) cases+=("$(basename "$f")") ;; esac
done

fails=0
for c in "${cases[@]}"; do
  ok=1
  # shellcheck disable=SC2086  # the case holds one or two names
  ./Krmpack native.krm $c >native.out || true
  # shellcheck disable=SC2086
  "${emulator[@]}" ./Krmpack.exe windows.krm $c >windows.out || true
  if ! cmp -s native.krm windows.krm; then
    echo "FAIL: containers differ for: $c"
    ok=0
  fi
  # Same messages once CR LF is read as LF and the object names are aligned.
  if [ "$(sed 's/windows\.krm/native.krm/' windows.out | tr -d '\r')" != "$(cat native.out)" ]; then
    echo "FAIL: messages differ for: $c"
    ok=0
  fi
  if [ "$(tr -d '\r' <windows.out | wc -l)" != "$(grep -c $'\r$' windows.out)" ]; then
    echo "FAIL: a line of the Windows output does not end in CR LF: $c"
    ok=0
  fi
  [ "$ok" -eq 1 ] || fails=$((fails + 1))
  echo "checked: $c ($(stat -c %s native.krm 2>/dev/null || echo no) container bytes)"
  rm -f native.krm windows.krm
done
echo "$((${#cases[@]} - fails)) passed, $fails failed"
[ "$fails" -eq 0 ]
