#!/usr/bin/env bash
# The benchmarks, on demand only; never part of the tests.
#
#   bash tools/bench.sh [ARGS]                   micro-benchmarks (below)
#   bash tools/bench.sh --race [RUNS [ROUNDS]]   whole runs against their floors: bench/race.sh
#   bash tools/bench.sh --phases                 instructions per phase of a run: bench/phases.sh
#
# The micro-benchmarks: builds the bench preset and runs krm_bench. Prints
# Google Benchmark's medians, then the ratios of the table-driven encoder to
# the step-by-step encoder taken from that same run. Extra arguments go to
# the benchmark, e.g. --benchmark_filter=Compress.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  --race) shift; exec bash bench/race.sh "$@" ;;
  --phases) shift; exec bash bench/phases.sh "$@" ;;
esac
. tools/deps.sh
need_packages "${BASE_PACKAGES[@]}" libbenchmark-dev jq

cmake --preset bench >/dev/null
cmake --build --preset bench

out=build/bench/results.json
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
build/bench/bench/krm_bench --benchmark_repetitions="${REPS:-9}" \
  --benchmark_report_aggregates_only=true --benchmark_min_time="${MIN_TIME:-0.2}" \
  --benchmark_out="$out" --benchmark_out_format=json "$@"

# Medians. The encoder benchmarks time only the encoding (Compress with the
# WriteTo that makes the stream, into a sink that counts its blocks;
# CompressLiteral), in thread CPU time; the others report wall time and CPU
# time (throughput from CPU time).
echo
echo "Ratios of medians (same run):"
jq -r '
  [.benchmarks[] | select(.aggregate_name == "median")
   | {key: (.run_name | sub("/manual_time$"; "")), value: .real_time}] | from_entries as $m
  | $m | keys[] | select(startswith("Compress/")) as $k
  | ($k | sub("^Compress/"; "")) as $kind
  | select($m["CompressLiteral/" + $kind] != null)
  | "  Compress/\($kind) is \(($m["CompressLiteral/" + $kind] / $m[$k]) * 10 | round / 10)x CompressLiteral/\($kind)"
' "$out"

echo
echo "| benchmark | median CPU time | median throughput |"
echo "|---|---|---|"
jq -r '
  .benchmarks[] | select(.aggregate_name == "median")
  | "| \(.run_name | sub("/manual_time$"; "")) | \((if (.run_name | endswith("manual_time")) then .real_time else .cpu_time end) / 1000 * 10 | round / 10) us | \(.bytes_per_second / 1e6 | round) MB/s |"
' "$out"
