#!/usr/bin/env bash
# The whole-run race: Krmpack packing two full 64 KiB Intel HEX banks against
# the converters a user could reach for instead, each on the same files:
# objcopy and srec_cat converting one bank to binary, cp copying both files.
# Krmpack runs linked statically and dynamically. Then the peak resident set of
# each command, from /usr/bin/time -v.
#
# Usage: bash bench/race.sh [RUNS]   (default 300 runs per command)
# Writes build/race/race.json (hyperfine) and prints medians and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages "${BASE_PACKAGES[@]}" hyperfine time binutils srecord jq coreutils
runs=${1:-300}

# Both link modes, otherwise the release build.
for mode in static dynamic; do
  flag=OFF
  [ "$mode" = static ] && flag=ON
  cmake --preset release -B "build/race-$mode" -DKRM_STATIC=$flag >/dev/null
  cmake --build "build/race-$mode" --target Krmpack >/dev/null
done

work=build/race
rm -rf "$work"
mkdir -p "$work/copy"
cp build/race-static/Krmpack "$work/Krmpack-static"
cp build/race-dynamic/Krmpack "$work/Krmpack-dynamic"
cd "$work"

# Two banks of 65,535 random bytes (a source never fills a bank's last byte),
# as Intel HEX the way objcopy writes it: 16-byte records, CR LF, ~180 KB each.
head -c 65535 /dev/urandom >bank0.bin
head -c 65535 /dev/urandom >bank1.bin
objcopy -I binary -O ihex bank0.bin bank0.h00
objcopy -I binary -O ihex bank1.bin bank1.h01

# Every command must do the real work: the container from the HEX pair is the
# one from the raw banks, and both converters give bank 0 back.
./Krmpack-static raw.krm bank0.bin bank1.bin >/dev/null
./Krmpack-static hex.krm bank0.h00 bank1.h01 >/dev/null
./Krmpack-dynamic dyn.krm bank0.h00 bank1.h01 >/dev/null
cmp raw.krm hex.krm
cmp raw.krm dyn.krm
objcopy -I ihex -O binary bank0.h00 objcopy.bin && cmp objcopy.bin bank0.bin
srec_cat bank0.h00 -intel -o srec_cat.bin -binary && cmp srec_cat.bin bank0.bin

# Krmpack takes its names relative to its own directory, which is this one.
# No shell between hyperfine and the commands (-N): start-up is what counts.
# Each command replaces its output from the run before, as in a build that
# runs again; krmpack-fresh writes to a name removed before each run, which
# shows what replacing an existing container costs (the file system may flush
# a file renamed over another one).
hyperfine -N --warmup 30 --runs "$runs" --export-json race.json \
  -p true -n krmpack-static './Krmpack-static out.krm bank0.h00 bank1.h01' \
  -p true -n krmpack-dynamic './Krmpack-dynamic out.krm bank0.h00 bank1.h01' \
  -p 'rm -f fresh.krm' -n krmpack-fresh './Krmpack-static fresh.krm bank0.h00 bank1.h01' \
  -p true -n objcopy-one-bank 'objcopy -I ihex -O binary bank0.h00 objcopy.bin' \
  -p true -n srec_cat-one-bank 'srec_cat bank0.h00 -intel -o srec_cat.bin -binary' \
  -p true -n cp-both-files 'cp bank0.h00 bank1.h01 copy/' >/dev/null

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), $runs runs each"
echo
echo "| command | median ms | mean ms | user ms | system ms |"
echo "|---|---|---|---|---|"
jq -r '.results[] | "| \(.command) | \(.median * 1000 * 100 | round / 100) | \(.mean * 1000 * 100 | round / 100) | \(.user * 1000 * 100 | round / 100) | \(.system * 1000 * 100 | round / 100) |"' race.json
echo
jq -r '
  (.results | map({key: .command, value: .median}) | from_entries) as $m
  | def r(a; b): ($m[a] / $m[b] * 100 | round / 100);
  "krmpack-static / objcopy-one-bank  = \(r("krmpack-static"; "objcopy-one-bank"))   (goal <= 1)",
  "krmpack-static / srec_cat-one-bank = \(r("krmpack-static"; "srec_cat-one-bank"))   (goal <= 0.33)",
  "krmpack-static / cp-both-files     = \(r("krmpack-static"; "cp-both-files"))   (goal <= 1.5)",
  "krmpack-fresh / objcopy-one-bank   = \(r("krmpack-fresh"; "objcopy-one-bank"))",
  "krmpack-dynamic / krmpack-static   = \(r("krmpack-dynamic"; "krmpack-static"))"
' race.json

# Peak resident set: the median of 21 runs of each command.
echo
echo "| command | peak RSS KiB (median of 21) |"
echo "|---|---|"
peak() {
  local name=$1
  shift
  local i
  for i in $(seq 21); do
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ {print $6}'
  done | sort -n | sed -n 11p | sed "s/^/| $name | /; s/$/ |/"
}
peak krmpack-static ./Krmpack-static out.krm bank0.h00 bank1.h01
peak krmpack-dynamic ./Krmpack-dynamic out.krm bank0.h00 bank1.h01
peak objcopy-one-bank objcopy -I ihex -O binary bank0.h00 objcopy.bin
peak srec_cat-one-bank srec_cat bank0.h00 -intel -o srec_cat.bin -binary
peak cp-both-files cp bank0.h00 bank1.h01 copy/
