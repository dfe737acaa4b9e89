#!/usr/bin/env bash
# The whole-run race: Krmpack packing two full 64 KiB Intel HEX banks, and
# Krmunpack extracting them again, each against its floor, the least a
# program doing that job must do (bench/floor/): read the inputs whole, write
# a file of the same size beside the target, sync it and rename it over the
# target. Also a static program that only prints a line (start-up and exit of
# a process), and the converters a user could reach for instead: objcopy and
# srec_cat converting one bank to binary, cp copying both HEX files.
#
# Usage: bash bench/race.sh [RUNS [ROUNDS]]
#   RUNS per command in all (default 300), in ROUNDS hyperfine runs (default
#   6) of RUNS/ROUNDS each, every command in each, the order reversed every
#   other round, so that all commands meet the same moments of a busy machine.
#
# Prints the medians of all the runs of each command, the ratios of the
# medians, the ratio round by round, then per run of each program: the peak
# resident set and the page faults (krm_rusage), the system calls by kind and
# the bytes read and written (strace). Writes its files to build/race/.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
. bench/inputs.sh
need_packages "${BASE_PACKAGES[@]}" libbenchmark-dev hyperfine binutils srecord jq coreutils \
  strace python3
runs=${1:-300}
rounds=${2:-6}
per_round=$(((runs + rounds - 1) / rounds))

# Krmpack and Krmunpack as released (optimised, static); the floors, hello
# and the meter from the bench preset, static and -O2 in every build.
cmake --preset release >/dev/null
cmake --build --preset release --target Krmpack Krmunpack >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target krm_floor_pack krm_floor_unpack krm_hello krm_rusage >/dev/null

work=build/race
rm -rf "$work"
mkdir -p "$work/copy"
cp build/release/Krmpack build/release/Krmunpack "$work/"
for p in krm_floor_pack krm_floor_unpack krm_hello krm_rusage; do cp "build/bench/bench/$p" "$work/"; done
cd "$work"
make_inputs

# Every command must do the real work. The container from the HEX pair is the
# one from the raw banks, and the run is clean (nothing on standard error);
# both converters give bank 0 back.
./Krmpack raw.krm bank0.bin bank1.bin >/dev/null
./Krmpack hex.krm bank0.h00 bank1.h01 >/dev/null 2>stderr.txt
cmp raw.krm hex.krm
if [ -s stderr.txt ]; then
  echo "Krmpack is not silent on the benchmark's inputs:" >&2
  cat stderr.txt >&2
  exit 1
fi
objcopy -I ihex -O binary bank0.h00 objcopy.bin && cmp objcopy.bin bank0.bin
srec_cat bank0.h00 -intel -o srec_cat.bin -binary && cmp srec_cat.bin bank0.bin
# Extraction gives each bank up to its last byte that is not 0xFF, and the two
# files pack to the container again.
cp hex.krm unpack.krm
./Krmunpack unpack.krm >/dev/null
for b in 0 1; do
  cmp -n "$(stat -c %s unpack.bank$b.bin)" unpack.bank$b.bin bank$b.bin
done
./Krmpack repack.krm unpack.bank0.bin unpack.bank1.bin >/dev/null
cmp repack.krm hex.krm

# The floors write exactly as much as the tools: the container's size, and
# the sizes of the two bank files.
size=$(stat -c %s hex.krm)
size0=$(stat -c %s unpack.bank0.bin)
size1=$(stat -c %s unpack.bank1.bin)
./krm_floor_pack floor.krm "$size" bank0.h00 bank1.h01
./krm_floor_unpack unpack.krm floor.bank0.bin "$size0" floor.bank1.bin "$size1"
[ "$(stat -c %s floor.krm)" = "$size" ]
[ "$(stat -c %s floor.bank0.bin)" = "$size0" ] && [ "$(stat -c %s floor.bank1.bin)" = "$size1" ]

# Every command replaces its output of the run before, as in a build that runs
# again. Krmpack takes its names relative to its own directory, this one.
names=(krmpack floor-pack hello objcopy-one-bank srec_cat-one-bank cp-both-files
       krmunpack floor-unpack)
declare -A cmd=(
  [krmpack]="./Krmpack out.krm bank0.h00 bank1.h01"
  [floor-pack]="./krm_floor_pack floor.krm $size bank0.h00 bank1.h01"
  [hello]="./krm_hello"
  [objcopy-one-bank]="objcopy -I ihex -O binary bank0.h00 objcopy.bin"
  [srec_cat-one-bank]="srec_cat bank0.h00 -intel -o srec_cat.bin -binary"
  [cp-both-files]="cp bank0.h00 bank1.h01 copy/"
  [krmunpack]="./Krmunpack --force unpack.krm"
  [floor-unpack]="./krm_floor_unpack unpack.krm floor.bank0.bin $size0 floor.bank1.bin $size1"
)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M:%S')
# No shell between hyperfine and the commands (-N): start-up is what counts.
for r in $(seq "$rounds"); do
  order=("${names[@]}")
  if [ $((r % 2)) -eq 0 ]; then
    order=()
    for ((i = ${#names[@]} - 1; i >= 0; i--)); do order+=("${names[i]}"); done
  fi
  args=()
  for n in "${order[@]}"; do args+=(-n "$n" "${cmd[$n]}"); done
  # Its warnings about outliers go to a log: on this machine there always are.
  if ! hyperfine -N --warmup 10 --runs "$per_round" --export-json "round-$r.json" "${args[@]}" \
    >/dev/null 2>"round-$r.log"; then
    cat "round-$r.log" >&2
    exit 1
  fi
done
ended=$(date -u '+%H:%M:%S')
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "$started to $ended UTC, $(nproc) CPUs,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
echo "load average (1, 5, 15 min) before: $load_before, after: $load_after"
echo "$rounds rounds of $per_round runs per command after 10 warm-up runs, order reversed every other round"
echo "container $size bytes; bank files $size0 and $size1 bytes"

# All the runs of each command together.
jq -s '
  def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  def at(p): sort | .[(length - 1) * p | round];
  [.[].results[]] | group_by(.command)
  | map({key: .[0].command,
         value: ((map(.times) | add) as $t
                 | {median: ($t | median), q1: ($t | at(0.25)), q3: ($t | at(0.75)),
                    user: (map(.user) | add / length), system: (map(.system) | add / length)})})
  | from_entries' round-*.json >pooled.json

ms() { jq -r --arg n "$1" --arg f "$2" '.[$n][$f] * 1e5 | round / 100' pooled.json; }
echo
echo "| command | median ms | middle half ms | user ms | system ms |"
echo "|---|---|---|---|---|"
for n in "${names[@]}"; do
  echo "| $n | $(ms "$n" median) | $(ms "$n" q1) to $(ms "$n" q3) | $(ms "$n" user) | $(ms "$n" system) |"
done

echo
echo "| ratio of medians | measured | goal |"
echo "|---|---|---|"
jq -r '
  def m(n): .[n].median;
  def r(a; b): a / b * 100 | round / 100;
  "| krmpack / floor-pack | \(r(m("krmpack"); m("floor-pack"))) | at most 1.2 |",
  "| (krmpack - hello) / (floor-pack - hello) | \(r(m("krmpack") - m("hello"); m("floor-pack") - m("hello"))) | at most 1.4 |",
  "| krmunpack / floor-unpack | \(r(m("krmunpack"); m("floor-unpack"))) | at most 1.2 |",
  "| (krmunpack - hello) / (floor-unpack - hello) | \(r(m("krmunpack") - m("hello"); m("floor-unpack") - m("hello"))) | |",
  "| krmpack / objcopy-one-bank | \(r(m("krmpack"); m("objcopy-one-bank"))) | at most 1 |",
  "| krmpack / srec_cat-one-bank | \(r(m("krmpack"); m("srec_cat-one-bank"))) | at most 0.33 |",
  "| krmpack / cp-both-files | \(r(m("krmpack"); m("cp-both-files"))) | at most 1.5 |"
' pooled.json

echo
echo "Round by round (medians of that round's runs):"
for r in $(seq "$rounds"); do
  jq -r --arg r "$r" '
    (.results | map({key: .command, value: .median}) | from_entries) as $m
    | def r(a; b): a / b * 100 | round / 100;
    "  round \($r): krmpack / floor-pack \(r($m.krmpack; $m["floor-pack"])), krmunpack / floor-unpack \(r($m.krmunpack; $m["floor-unpack"]))"
  ' "round-$r.json"
done

# Per run of each program: memory and page faults from its exec to its exit
# (median of 21 runs), system calls and bytes from one run under strace.
echo
echo "Per run (peak and faults: median of 21 runs; system calls: one run under strace):"
echo
echo "| program | peak RSS KiB | getrusage peak KiB | minor faults | major faults | system calls | of them stat | bytes read | bytes written to files |"
echo "|---|---|---|---|---|---|---|---|---|"
for n in "${names[@]}"; do
  read -r -a c <<<"${cmd[$n]}"
  usage=$(./krm_rusage 21 "${c[@]}" 2>/dev/null)
  strace -f -qq -e signal=none -o "trace-$n.txt" "${c[@]}" >/dev/null 2>&1
  # One line per call: its name, then for reads and writes the descriptor and
  # the result. Lines start with the process id under -f.
  awk '
    { sub(/^[0-9]+ +/, "") }
    /^[a-z0-9_]+\(/ {
      name = substr($0, 1, index($0, "(") - 1)
      calls[name]++
      result = $0; sub(/.*\) += /, "", result); sub(/ .*/, "", result)
      fd = $0; sub(/^[a-z0-9_]+\(/, "", fd); sub(/,.*/, "", fd)
      if (result !~ /^[0-9]+$/) next
      if (name ~ /^(read|pread64|readv|preadv|preadv2)$/ && fd + 0 > 2) bytesIn += result
      if (name ~ /^(write|pwrite64|writev|pwritev|pwritev2)$/ && fd + 0 > 2) bytesOut += result
      if (name ~ /^(copy_file_range|sendfile|splice)$/) { bytesIn += result; bytesOut += result }
    }
    END {
      for (k in calls) print k, calls[k] > "'"calls-$n.txt"'"
      total = 0; stats = 0
      for (k in calls) { total += calls[k]; if (k ~ /stat/) stats += calls[k] }
      print total, stats, bytesIn + 0, bytesOut + 0
    }' "trace-$n.txt" >"totals-$n.txt"
  read -r total stats bytes_in bytes_out <"totals-$n.txt"
  peak=$(sed -n 's/.*peak_kib=\([0-9]*\).*/\1/p' <<<"$usage")
  ru=$(sed -n 's/.*ru_maxrss_kib=\([0-9]*\).*/\1/p' <<<"$usage")
  minflt=$(sed -n 's/.*minflt=\([0-9]*\).*/\1/p' <<<"$usage")
  majflt=$(sed -n 's/.*majflt=\([0-9]*\).*/\1/p' <<<"$usage")
  echo "| $n | $peak | $ru | $minflt | $majflt | $total | $stats | $bytes_in | $bytes_out |"
done

# The calls by kind of the tools, their floors and hello.
kinds=(krmpack floor-pack hello krmunpack floor-unpack)
echo
echo "System calls by kind, one run each:"
echo
echo "| call | $(IFS='|'; echo "${kinds[*]}" | sed 's/|/ | /g') |"
echo "|---$(printf '|---%.0s' "${kinds[@]}")|"
for k in "${kinds[@]}"; do awk '{print $1}' "calls-$k.txt"; done | sort -u | while read -r call; do
  row="| $call"
  for k in "${kinds[@]}"; do
    v=$(awk -v c="$call" '$1 == c {print $2}' "calls-$k.txt")
    row+=" | ${v:-0}"
  done
  echo "$row |"
done
