#!/usr/bin/env bash
# The Windows Krmpack must write byte for byte the containers that the native
# one writes from the same sources, and print the same messages (with CR LF);
# with --manifest, byte for byte the same manifest too, the names as given
# being the same (relative, from the folder that holds each tool).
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

# run TOOL... -- ARGS: TOOL run with ARGS, its output in out.txt.
run() {
  local tool=()
  while [ "$1" != -- ]; do tool+=("$1"); shift; done
  shift
  "${tool[@]}" "$@" >out.txt || true
}

fails=0
checked=0
for c in "${cases[@]}"; do
  for manifest in no yes; do
    ok=1
    options=()
    [ "$manifest" = yes ] && options=(--manifest fw.json --firmware-version 1.4.0 --target "board r3")
    what="$c${options[*]:+ with ${options[*]}}"
    # Each tool writes fw.krm (and fw.json), which are then set aside, so
    # that both runs are given the same names.
    # shellcheck disable=SC2086  # the case holds one or two names
    run ./Krmpack -- "${options[@]}" fw.krm $c
    mv out.txt native.out
    [ -e fw.krm ] && mv fw.krm native.krm
    [ -e fw.json ] && mv fw.json native.json
    # shellcheck disable=SC2086
    run "${emulator[@]}" ./Krmpack.exe -- "${options[@]}" fw.krm $c
    mv out.txt windows.out
    [ -e fw.krm ] && mv fw.krm windows.krm
    [ -e fw.json ] && mv fw.json windows.json
    if ! cmp -s native.krm windows.krm; then
      echo "FAIL: containers differ for: $what"
      ok=0
    fi
    if [ "$manifest" = yes ] && ! { [ -s native.json ] && cmp -s native.json windows.json; }; then
      echo "FAIL: manifests differ, or none was written, for: $what"
      ok=0
    fi
    # Same messages once CR LF is read as LF.
    if [ "$(tr -d '\r' <windows.out)" != "$(cat native.out)" ]; then
      echo "FAIL: messages differ for: $what"
      ok=0
    fi
    if [ "$(tr -d '\r' <windows.out | wc -l)" != "$(grep -c $'\r$' windows.out)" ]; then
      echo "FAIL: a line of the Windows output does not end in CR LF: $what"
      ok=0
    fi
    [ "$ok" -eq 1 ] || fails=$((fails + 1))
    checked=$((checked + 1))
    echo "checked: $what ($(stat -c %s native.krm 2>/dev/null || echo no) container bytes$(
      [ "$manifest" = yes ] && echo ", $(stat -c %s native.json 2>/dev/null || echo no) manifest bytes"))"
    rm -f native.krm windows.krm native.json windows.json
  done
done
echo "$((checked - fails)) passed, $fails failed"
[ "$fails" -eq 0 ]
