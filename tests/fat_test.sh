#!/usr/bin/env bash
# Both tools on a real FAT file system: a FAT16 image made with mkfs.fat and
# mounted with fusefat (through /dev/fuse; no kernel module, no loop device).
# FAT has no hard links, no symbolic links and no permission bits, and USB
# sticks at flashing stations use it. Packs, replaces, extracts, replaces a
# pair with --force, and fails a pair whose second file cannot go in place;
# every result must equal the same run on the build's own file system, and no
# temporary or set-aside file may remain. Then a container whose name differs
# from a bank file's only in letter case, which FAT takes for one name, and
# Krmpack's ObjectFile that differs from its source's name only so; then both
# under other spellings of a folder (".", "..", "//", another case) and
# Krmunpack's standard input from a file on the image.
#   fat_test.sh KRMPACK KRMUNPACK EXAMPLES_DIR
# Exits 77 (skipped), saying why, where FAT cannot be mounted.
set -euo pipefail
krmpack=$1
krmunpack=$2
examples=$3

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v fusefat >/dev/null || skip "fusefat is not installed (Debian package fusefat)"
command -v mkfs.fat >/dev/null || skip "mkfs.fat is not installed (Debian package dosfstools)"
[ -c /dev/fuse ] || skip "/dev/fuse does not exist here"
{ : <>/dev/fuse; } 2>/dev/null || skip "/dev/fuse cannot be opened by this user"

work=$(mktemp -d)
mnt=$work/mnt
cleanup() {
  if mountpoint -q "$mnt" 2>/dev/null; then
    fusermount -u "$mnt" 2>/dev/null || umount "$mnt" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

truncate -s 32M "$work/fat.img"
mkfs.fat -F 16 "$work/fat.img" >/dev/null
mkdir "$mnt" "$work/bin" "$work/ref"
fusefat -o rw+ "$work/fat.img" "$mnt" >/dev/null 2>&1 || skip "fusefat cannot mount here"
mountpoint -q "$mnt" || skip "fusefat did not mount the image"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# expect WHAT EXPECTED ACTUAL
expect() {
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}
same_file() {
  cmp -s "$1" "$2" || fail "$1 differs from $2"
}
listing() {
  (cd "$1" && LC_ALL=C ls -A | tr '\n' ' ')
}
# The names in each folder, in lower case, sorted.
folded() {
  for d in "$@"; do
    (cd "$d" && ls -A | tr '[:upper:]' '[:lower:]' | LC_ALL=C sort | tr '\n' ' ')
  done
}

# Krmpack names its files from its own folder: a copy in bin/ reaches the
# image as ../mnt and the reference folder as ../ref.
cp "$krmpack" "$work/bin/Krmpack"
for d in mnt ref; do
  cp "$examples/example.h00" "$examples/example.h01" "$work/$d/"
done
pack() {  # pack FOLDER CONTAINER SOURCE...
  local d=$1 c=$2
  shift 2
  local args=("../$d/$c")
  for s in "$@"; do args+=("../$d/$s"); done
  "$work/bin/Krmpack" "${args[@]}"
}

for d in ref mnt; do
  out=$(pack "$d" fw.krm example.h00 example.h01) || fail "$d: packing a new container: $out"
  out=$(pack "$d" fw.krm example.h00 example.h01) || fail "$d: replacing it: $out"
  case "$out" in
    *" Create ../$d/fw.krm success.") ;;
    *) fail "$d: no success line: $out" ;;
  esac
done
same_file "$mnt/fw.krm" "$work/ref/fw.krm"

# The longest name FAT takes: 255 characters.
long=$(printf 'k%.0s' $(seq 1 251)).krm
for d in ref mnt; do
  pack "$d" "$long" example.h00 >/dev/null || fail "$d: packing to a 255-character name"
done
same_file "$mnt/$long" "$work/ref/$long"
rm "$mnt/$long" "$work/ref/$long"

# What the tools print goes to log/, off the image (fusefat cannot append).
mkdir "$work/log"
run() {  # run LOG TOOL ARG...: the output and the status, appended to LOG
  local log=$1 status=0
  shift
  "$@" >>"$log" 2>&1 || status=$?
  echo "status $status" >>"$log"
}
for d in ref mnt; do
  (
    cd "$work/$d"
    run "$work/log/$d.unpack" "$krmunpack" fw.krm
    # Without --force the files stay as they are.
    run "$work/log/$d.refused" "$krmunpack" fw.krm
    run "$work/log/$d.unpack" "$krmunpack" --force fw.krm
    run "$work/log/$d.unpack" "$krmunpack" --force --hex fw.krm
    run "$work/log/$d.unpack" "$krmunpack" --force --hex=32 fw.krm
  )
done
same_file "$work/log/mnt.unpack" "$work/log/ref.unpack"
for f in fw.bank0.bin fw.bank1.bin fw.h00 fw.h01; do
  same_file "$mnt/$f" "$work/ref/$f"
done
expect "the refusal without --force" "Krmunpack: fw.bank0.bin: exists; use --force to replace it
status 2" "$(cat "$work/log/mnt.refused")"

# A pair whose second file cannot go in place (a folder holds its name): the
# old first file stays, nothing else is left.
for d in ref mnt; do
  (
    cd "$work/$d"
    cp fw.krm pair.krm
    echo "old bank 0" >pair.bank0.bin
    mkdir pair.bank1.bin
    run "$work/log/$d.pair" "$krmunpack" --force pair.krm
  )
done
expect "the failed pair" "Krmunpack: pair.bank1.bin: cannot write: Is a directory
status 2" "$(cat "$work/log/mnt.pair")"
expect "the old bank 0" "old bank 0" "$(cat "$mnt/pair.bank0.bin")"
expect "what is left on the image" "$(listing "$work/ref")" "$(listing "$mnt")"

# A container whose name differs from a bank file's only in letter case. FAT
# ignores case: that bank file is the container, refused with or without
# --force, and fusefat gives each spelling its own inode number, so the
# refusal cannot rest on them. The build's own file system tells case apart:
# there the two are different files, and both keep working.
for d in ref mnt; do
  mkdir "$work/$d/case"
  (
    cd "$work/$d/case"
    cp ../fw.krm FW.H00
    cp ../fw.krm Fw1.H01
    if [ "$d" = ref ]; then echo "old bank 0" >FW.h00; fi
    run "$work/log/$d.case" "$krmunpack" --hex --force FW.H00
    run "$work/log/$d.case" "$krmunpack" --hex FW.H00
    run "$work/log/$d.case" "$krmunpack" --hex --force Fw1.H01
  )
done
never="cannot write: this is the container being read, which is never written over"
expect "bank files that are the container on FAT" "Krmunpack: FW.h00: $never
status 2
Krmunpack: FW.h00: $never
status 2
Krmunpack: Fw1.h01: $never
status 2" "$(cat "$work/log/mnt.case")"
expect "what is left on FAT" "FW.H00 Fw1.H01 " "$(listing "$mnt/case")"
expect "the outcomes on the build's file system" "status 0
Krmunpack: FW.h00: exists; use --force to replace it
status 2
status 0" "$(grep -e status -e exists "$work/log/ref.case")"
expect "what is left on the build's file system" "FW.H00 FW.h00 FW.h01 Fw1.H01 Fw1.h00 Fw1.h01 " \
  "$(listing "$work/ref/case")"
for d in ref mnt; do
  same_file "$work/$d/case/FW.H00" "$work/ref/fw.krm"
  same_file "$work/$d/case/Fw1.H01" "$work/ref/fw.krm"
done
same_file "$work/ref/case/FW.h00" "$work/ref/case/Fw1.h00"
same_file "$work/ref/case/FW.h01" "$work/ref/case/Fw1.h01"

# An ObjectFile whose name differs from its source's only in letter case:
# on FAT the same file, which the container takes the place of, with a
# warning; on the build's own file system a file of its own.
tail -c 3000 "$krmpack" >"$work/firmware.bin"
for d in ref mnt; do
  mkdir "$work/$d/same"
  cp "$work/firmware.bin" "$work/$d/same/fw.bin"
  "$work/bin/Krmpack" "../$d/same/FW.BIN" "../$d/same/fw.bin" >/dev/null \
    2>"$work/log/$d.same" || fail "$d: packing FW.BIN from fw.bin"
done
expect "the warning on FAT" "Krmpack: warning: ObjectFile ../mnt/same/FW.BIN leads to the same \
file as SourceFile1 ../mnt/same/fw.bin, which was read before the container took its place; \
Krmunpack ../mnt/same/FW.BIN writes bank 0 back out as ../mnt/same/FW.bank0.bin" \
  "$(cat "$work/log/mnt.same")"
expect "no warning on the build's file system" "" "$(cat "$work/log/ref.same")"
same_file "$mnt/same/FW.BIN" "$work/ref/same/FW.BIN"
same_file "$work/ref/same/fw.bin" "$work/firmware.bin"
expect "one file on FAT" "1" "$(listing "$mnt/same" | wc -w)"

# The same file under other spellings of its folder: ".", "..", a repeated
# separator, a folder in another case. What the file system says of the
# names decides, not how they are spelt: the same file each time, which FAT
# gives an inode number of its own for each spelling. Krmpack runs from its
# own folder on the image, where it takes its names from.
mkdir "$mnt/tool"
cp "$krmpack" "$mnt/tool/Krmpack"
packed_firmware=$work/ref/same/FW.BIN
n=0
while read -r object source; do
  n=$((n + 1))
  (
    cd "$mnt/tool"
    rm -rf SUB ./*.BIN ./*.bin
    mkdir SUB
    cp "$work/firmware.bin" b.bin
    cp "$work/firmware.bin" SUB/c.bin
    "./Krmpack" "$object" "$source" >/dev/null 2>"$work/log/spelling$n" ||
      fail "Krmpack $object $source: status $?"
    expect "Krmpack $object $source: the warning" "Krmpack: warning: ObjectFile $object leads to \
the same file as SourceFile1 $source, which was read before the container took its place; \
Krmunpack $object writes bank 0 back out as ${object%.*}.bank0.bin" "$(cat "$work/log/spelling$n")"
    same_file "$object" "$packed_firmware"
    expect "Krmpack $object $source: what is left" "b.bin krmpack sub c.bin " "$(folded . SUB)"
  )
done <<'CASES'
./B.BIN b.bin
SUB/C.BIN SUB/c.bin
sub/C.BIN SUB/c.bin
SUB/../B.BIN b.bin
sub/../b.BIN ./b.bin
.//B.BIN b.bin
SUB//./C.bin sub/c.bin
CASES

# Krmunpack's bank files under other spellings of the container's folder:
# the container being read, refused with or without --force, and kept.
mkdir "$mnt/unpack" "$mnt/unpack/SUB" "$mnt/unpack/st"
cp "$work/ref/fw.krm" "$mnt/unpack/Y.H00"
cp "$work/ref/fw.krm" "$mnt/unpack/W.H01"
cp "$work/ref/fw.krm" "$mnt/unpack/SUB/z.h00"
cp "$work/ref/fw.krm" "$mnt/unpack/st/stdin.h00"
while read -r bank options; do
  (
    cd "$mnt/unpack"
    # shellcheck disable=SC2086 # the options are words
    run "$work/log/spelt" "$krmunpack" --hex $options
  )
  expect "Krmunpack --hex $options" "Krmunpack: $bank: $never
status 2" "$(cat "$work/log/spelt")"
  rm "$work/log/spelt"
done <<'CASES'
./Y.h00 --force --output-dir . Y.H00
./Y.h00 --output-dir . Y.H00
SUB/z.h00 --force --output-dir SUB sub/z.h00
SUB/Z.h00 --force --output-dir SUB/ ./sub/Z.H00
sub/../Y.h00 --force --output-dir sub/.. Y.H00
.//Y.h00 --force --output-dir .// Y.H00
./W.h01 --force --output-dir ./ W.H01
CASES
# Standard input that is a file on the image is that file.
(
  cd "$mnt/unpack"
  run "$work/log/spelt" "$krmunpack" --hex --force --output-dir st - <st/stdin.h00
)
expect "Krmunpack from standard input" "Krmunpack: st/stdin.h00: $never
status 2" "$(cat "$work/log/spelt")"
for f in Y.H00 W.H01 SUB/z.h00 st/stdin.h00; do
  same_file "$mnt/unpack/$f" "$work/ref/fw.krm"
done
expect "what is left after the refusals" "SUB W.H01 Y.H00 st z.h00 stdin.h00 " \
  "$(listing "$mnt/unpack")$(listing "$mnt/unpack/SUB")$(listing "$mnt/unpack/st")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed on the FAT image"
  exit 1
fi
echo "all checks passed on a FAT16 image mounted with fusefat"
