#!/usr/bin/env bash
# Where a whole run's instructions go, phase by phase: one Krmpack run on the
# race's inputs (bench/inputs.sh, the same bytes every time) and one Krmunpack
# extraction of its container, each under callgrind, built as released; then
# the whole runs of their floors and of hello (bench/floor/), for comparison.
#
# Usage: bash bench/phases.sh
#
# A phase is the inclusive cost (the function and all it calls) of the
# functions that do it, less the phases nested in them; every instruction of
# the run falls in exactly one phase, the last line of each table being the
# run's total. Instructions are those the program executes itself (the
# kernel's work in a system call counts as one); the system calls of each
# phase and the time spent in them (wall time, under valgrind) are shown
# beside them. A function that a change renames, or that the compiler
# starts to inline, is missing from the profile: the script then stops and
# names it, and its phase must be defined again below.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
. bench/inputs.sh
need_packages "${BASE_PACKAGES[@]}" valgrind binutils python3

cmake --preset release >/dev/null
cmake --build --preset release --target Krmpack Krmunpack >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target krm_floor_pack krm_floor_unpack krm_hello >/dev/null

work=build/phases
rm -rf "$work"
mkdir -p "$work"
cp build/release/Krmpack build/release/Krmunpack "$work/"
for p in krm_floor_pack krm_floor_unpack krm_hello; do cp "build/bench/bench/$p" "$work/"; done
cd "$work"
make_inputs
# The container is there already, as in a build that runs again; so are the
# bank files, which the extraction replaces (--force).
./Krmpack pack.krm bank0.h00 bank1.h01 >/dev/null
./Krmunpack pack.krm >/dev/null

profile() {
  local out=$1
  shift
  valgrind --tool=callgrind --collect-systime=nsec --callgrind-out-file="$out.callgrind" \
    "$@" >/dev/null 2>"$out.valgrind"
  callgrind_annotate --inclusive=yes --threshold=100 "$out.callgrind" >"$out.annotate"
}
profile krmpack ./Krmpack pack.krm bank0.h00 bank1.h01
profile krmunpack ./Krmunpack --force pack.krm
# The yardsticks' totals, for comparison: the same work with no parsing,
# encoding or decoding (bench/race.sh), and a process that does nothing.
size=$(stat -c %s pack.krm)
profile floor-pack ./krm_floor_pack floor.krm "$size" bank0.h00 bank1.h01
profile floor-unpack ./krm_floor_unpack pack.krm floor.bank0.bin "$(stat -c %s pack.bank0.bin)" \
  floor.bank1.bin "$(stat -c %s pack.bank1.bin)"
profile hello ./krm_hello
# What the programs hold: a function there but not in the profile was not
# called, one in neither is gone.
nm -C --defined-only Krmpack >krmpack.symbols
nm -C --defined-only Krmunpack >krmunpack.symbols

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(valgrind --version), Krmpack and Krmunpack of the release preset"
echo "container $(stat -c %s pack.krm) bytes from bank0.h00 and bank1.h01 ($(stat -c %s bank0.h00) and $(stat -c %s bank1.h01) bytes)"

python3 - <<'PY'
import re
import sys

# Each phase: (name, [function, ...]), a leading "-" subtracting. "TOTAL" is
# the whole run. Functions are named as callgrind shows them, without their
# parameters.
INPUT_FILE = ["krm::platform::InputFile::" + f for f in
              ("Open", "Size", "Read", "Close", "~InputFile")]
OUTPUT_FILE = ["krm::platform::OutputFile::" + f for f in
               ("Create", "Write", "Commit", "~OutputFile")]

def minus(names):
    return ["-" + n for n in names]

KRMPACK = [
    ("start-up and exit (before and after main)", ["TOTAL", "-main"]),
    ("arguments (the executable's path)", ["main", "-krm::RunKrmpack"]),
    ("read (opening, reading, closing the sources)", INPUT_FILE),
    ("parse (lines, records, the banks)", ["krm::LoadSource"] + minus(INPUT_FILE)),
    ("build (erased image, second source's test, signature, notes)",
     ["krm::BuildImage", "-krm::LoadSource"]),
    # The stream is encoded as it is written (TVLCCCompress::WriteTo), block
    # by block: encode is the encoder's own work, the writes are write's.
    ("encode (the code stream, block by block)", ["krm::StreamEncoder::Fill"]),
    ("write (temporary file, write, sync, rename)", OUTPUT_FILE),
    ("run (names, first source's test, messages)",
     ["krm::RunKrmpack", "-krm::BuildImage", "-krm::StreamEncoder::Fill"] + minus(OUTPUT_FILE)),
]

UNPACK_NAMES = ["krm::platform::SameFile", "krm::platform::SameFileTest::Matches", "krm::platform::NameTaken",
                "krm::BankFileName"]
UNPACK_WRITE = ["krm::platform::OutputFile::Create", "krm::platform::OutputFile::Write",
                "krm::platform::OutputFile::~OutputFile", "krm::platform::FileGroup::Commit"]
KRMUNPACK = [
    ("start-up and exit (before and after main)", ["TOTAL", "-main"]),
    ("arguments", ["main", "-krm::RunKrmunpack"]),
    ("options", ["krm::ParseOptions"]),
    ("read (the container's test, open, reads in pieces, close; the image's room)",
     ["krm::CheckContainer", "-krmr_feed", "-krmr_finish"]),
    ("decode and check (the reader library: header, code stream, signature, CRC-32s)",
     ["krmr_feed", "krmr_finish"]),
    ("names (bank files' names, the container's and existing files' tests)", UNPACK_NAMES),
    ("bank files (their bytes)", ["krm::BankFile"]),
    ("write (temporary files, writes, syncs, set aside, renames, removals)", UNPACK_WRITE),
    ("run (warnings, messages)",
     ["krm::RunKrmunpack", "-krm::ParseOptions", "-krm::CheckContainer"] + minus(UNPACK_NAMES) +
     ["-krm::BankFile"] + minus(UNPACK_WRITE)),
]

EVENTS = ("Ir", "sysCount", "sysTime")

def function_name(text):
    """A function as callgrind or nm names it, without parameters or ABI tag."""
    return text.split("(", 1)[0].replace("[abi:cxx11]", "").strip()

def symbols(path):
    names = set()
    for line in open(path, encoding="utf-8", errors="replace"):
        parts = line.rstrip("\n").split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            names.add(function_name(parts[2]))
    return names

def load(path):
    """Inclusive costs by function name, and the run's totals."""
    costs = {}
    total = None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = re.sub(r"\(\s*[0-9.]+%\)", "", line).rstrip("\n")
        m = re.match(r"\s*((?:[0-9,]+|\.)\s+){4}(.*)$", line)
        if not m:
            continue
        fields = line.split()
        values = [0 if f == "." else int(f.replace(",", "")) for f in fields[:4]]
        # "file:function [object]"; the file is ??? without debugging information.
        what = re.sub(r"\s*\[[^\]]*\]$", "", m.group(2).strip())
        if what == "PROGRAM TOTALS":
            total = values
            continue
        if "[clone .cold]" in what:
            continue  # a function's cold part, already in its cost
        name = function_name(what.split(":", 1)[1] if ":" in what else what)
        if re.search(r"'\d+$", name):
            continue  # callgrind's mark for a recursive call
        costs.setdefault(name, [0, 0, 0, 0])
        costs[name] = [a + b for a, b in zip(costs[name], values)]
    return costs, total

def table(title, tool, phases):
    costs, total = load(tool + ".annotate")
    present = symbols(tool + ".symbols")
    costs["TOTAL"] = total
    rows = []
    for name, terms in phases:
        value = [0, 0, 0]
        for term in terms:
            sign = -1 if term.startswith("-") else 1
            function = term.lstrip("-")
            if function not in costs and function not in present:
                sys.exit(f"phases.sh: {function} is not in {tool} (renamed or inlined?): "
                         "define its phase again in bench/phases.sh")
            cost = costs.get(function, [0, 0, 0])  # not called in this run
            value = [v + sign * c for v, c in zip(value, cost[:3])]
        if value[0] < 0:
            sys.exit(f"phases.sh: phase '{name}' of {title} comes out negative: "
                     "its functions are not nested as the script assumes")
        rows.append((name, value))
    print()
    print(f"{title}:")
    print()
    print("| phase | instructions | share | system calls | time in system calls, us |")
    print("|---|---|---|---|---|")
    for name, (ir, calls, ns) in rows:
        print(f"| {name} | {ir:,} | {100 * ir / total[0]:.1f}% | {calls} | {ns / 1000:,.0f} |")
    print(f"| whole run | {total[0]:,} | 100% | {total[1]} | {total[2] / 1000:,.0f} |")

table("Krmpack pack.krm bank0.h00 bank1.h01", "krmpack", KRMPACK)
table("Krmunpack --force pack.krm", "krmunpack", KRMUNPACK)

print()
print("The yardsticks, whole runs:")
print()
print("| program | instructions | system calls | time in system calls, us |")
print("|---|---|---|---|")
for tool in ("floor-pack", "floor-unpack", "hello"):
    _, total = load(tool + ".annotate")
    print(f"| {tool} | {total[0]:,} | {total[1]} | {total[2] / 1000:,.0f} |")
PY
