#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time.
#   tools/fuzz.sh [--preset asan|fuzz] [--time SECONDS] [--runs N] [--jobs N] [TARGET...]
# --preset: which build to use (default fuzz, the optimised one; tools/test.sh
#   uses asan). The build is configured and brought up to date first.
# --time: -max_total_time per target (default 30); --runs: -runs per target
#   instead, for the long runs by hand.
# --jobs: how many targets run at once (default: one per CPU); each still
#   gets its whole time.
# Seed corpora come from the test tables (see make_seeds; krm_seeds writes the
# rows that live in a table shared with the unit tests); each target keeps a
# growing corpus in build/PRESET/fuzz-corpus/TARGET. One line per target:
# executions, seconds, and the outcome. Any crash, leak, sanitizer report or
# broken property fails the script and leaves the input in
# build/PRESET/fuzz-findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh

preset=fuzz
limit=(-max_total_time=30)
targets=()
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset="$2"; shift 2 ;;
    --time) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

need_packages "${BASE_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null

build="build/$preset"
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do
    [ -x "$t" ] && targets+=("$(basename "$t")")
  done
fi

# Seeds for each target, from the tables of the unit and end-to-end tests.
make_seeds() {
  local seeds="$build/fuzz-seeds"
  rm -rf "$seeds"
  mkdir -p "$seeds"/{fuzz_roundtrip,fuzz_decode,fuzz_hex,fuzz_srec,fuzz_elf,fuzz_container}
  local tmp
  tmp="$(mktemp -d)"

  # Sources of the image-build table: empty, 256 zeros, a ramp, 0xFF, random.
  : > "$tmp/empty.bin"
  head -c 256 /dev/zero > "$tmp/zeros256.bin"
  local ramp="" i
  for i in $(seq 0 255); do ramp+=$(printf '\\x%02x' "$i"); done
  printf "$ramp" > "$tmp/ramp256.bin"
  for i in $(seq 1 256); do cat "$tmp/ramp256.bin"; done > "$tmp/ramp65536.bin"
  head -c 65536 /dev/zero > "$tmp/zeros65536.bin"
  head -c 192 /dev/zero | tr '\0' '\021' > "$tmp/short192.bin"
  head -c 1000 /dev/urandom > "$tmp/random1000.bin"
  for f in empty zeros256 ramp256 short192 random1000; do
    cp "$tmp/$f.bin" "$seeds/fuzz_roundtrip/$f"
  done
  printf '\xff\xff\xff\xff\x00\x0f\xf0\x35\x6a\xbd\xe0' > "$seeds/fuzz_roundtrip/mixed"

  # Code streams after their two-byte count: every row of the encoder's and
  # the reader's tables (tests/StreamCases.h).
  "$build/fuzz/krm_seeds" fuzz_decode "$seeds/fuzz_decode"

  # Intel HEX, S-records, ELF: every row of each reader's table
  # (tests/HexCases.h, tests/SRecordCases.h, tests/ElfCases.h).
  "$build/fuzz/krm_seeds" fuzz_hex "$seeds/fuzz_hex"
  "$build/fuzz/krm_seeds" fuzz_srec "$seeds/fuzz_srec"
  "$build/fuzz/krm_seeds" fuzz_elf "$seeds/fuzz_elf"

  # Containers: the packer's output for the table's sources (its warnings about
  # the 65,536-byte sources are expected), and damaged ones.
  local c="$seeds/fuzz_container" k="$build/Krmpack" rel
  rel="$(realpath --relative-to="$build" "$tmp")"
  "$k" "$rel/c1" "$rel/empty.bin" >/dev/null 2>&1
  "$k" "$rel/c2" "$rel/zeros256.bin" >/dev/null 2>&1
  "$k" "$rel/c3" "$rel/ramp65536.bin" >/dev/null 2>&1
  "$k" "$rel/c4" "$rel/zeros65536.bin" "$rel/zeros65536.bin" >/dev/null 2>&1
  "$k" "$rel/c5" "$rel/random1000.bin" "$rel/ramp256.bin" >/dev/null 2>&1
  for i in 1 2 3 4 5; do cp "$tmp/c$i" "$c/container$i"; done
  head -c 200 "$tmp/c1" > "$c/truncated_header"
  head -c 40000 "$tmp/c1" > "$c/cut_short"
  { cat "$tmp/c4"; printf '\x00'; } > "$c/extra_byte"
  { head -c 256 "$tmp/c4"; printf '\x00\x01\x02\x03\x04'; } > "$c/dead_patterns"

  # The reader library's targets read a steering byte first (bit 0: put the
  # header back before the rest; bits 1 and 2: the most a piece or a room
  # holds; bit 7: sizes of 0 too): every container seed after each of four.
  local t f steer
  for t in fuzz_reader fuzz_reader_small; do
    mkdir -p "$seeds/$t"
    for f in "$c"/*; do
      for steer in 00 02 04 06; do
        { printf "\\x$steer"; cat "$f"; } > "$seeds/$t/$(basename "$f")_$steer"
      done
    done
  done
  rm -rf "$tmp"
}

make_seeds

# One target's run; its line goes to build/PRESET/fuzz-TARGET.result, which
# starts with "ok" or "failed".
run_target() {
  local t=$1 exe corpus findings log start outcome result=ok secs execs
  exe="$build/fuzz/$t"
  corpus="$build/fuzz-corpus/$t"
  findings="$build/fuzz-findings/$t"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz-$t.log"
  start=$(date +%s)
  # -timeout catches an input that loops; -rss_limit_mb one that hoards memory.
  local dirs=("$corpus")
  [ -d "$build/fuzz-seeds/$t" ] && dirs+=("$build/fuzz-seeds/$t")
  if "$exe" "${limit[@]}" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1; then
    outcome="no finding"
  else
    outcome="FAILED (see $log and $findings)"
    result=failed
  fi
  secs=$(( $(date +%s) - start ))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%s %-16s %12s executions %6s s  %s\n' "$result" "$t" "${execs:-?}" "$secs" \
    "$outcome" >"$build/fuzz-$t.result"
}

# The targets run side by side, at most --jobs at once; their lines follow
# in the targets' order once all have ended.
for t in "${targets[@]}"; do
  rm -f "$build/fuzz-$t.result"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
  line=$(cat "$build/fuzz-$t.result" 2>/dev/null || echo "failed $t: no result")
  echo "${line#* }"
  if [ "${line%% *}" != ok ]; then
    status=1
    tail -40 "$build/fuzz-$t.log" 2>/dev/null || true
  fi
done
exit $status
