#!/usr/bin/env bash
# Builds everything and runs every test: the debug suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a short
# bounded time under the same sanitizers, then both Windows builds with their
# zips and import checks: the 64-bit suite under 64-bit wine always, the
# 32-bit suite wherever this machine runs 32-bit x86 programs.
#
# KRM_SKIP_WIN32_SUITE=1 takes the path of a machine that cannot run them:
# the 32-bit build is still built, zipped and import-checked.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's time, and the whole, printed as they end.
stage_start=$SECONDS
stage() {
  echo "test.sh: $1 took $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
trap 'echo "test.sh: $SECONDS s in all"' EXIT
. tools/deps.sh
need_packages "${BASE_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}" \
              "${READER_PACKAGES[@]}"
stage "installing packages"

cmake --preset dev
cmake --build --preset dev
stage "the dev build"
ctest --preset dev
stage "the dev suite"

cmake --preset asan
cmake --build --preset asan
stage "the asan build"
ctest --preset asan
stage "the asan suite"

bash tools/fuzz.sh --preset asan --time "${KRM_FUZZ_SECONDS:-30}"
stage "the fuzz runs"

# The Windows builds. Their cross-checks compare containers with build/dev's
# Krmpack, built above.
need_packages "${WINDOWS_PACKAGES[@]}"

# Whether this machine runs 32-bit x86 programs: some kernels are built
# without that. Asked of the kernel itself, with the smallest such program.
win32_runs=1
win32_why=""
if [ -n "${KRM_SKIP_WIN32_SUITE:-}" ]; then
  win32_runs=0
  win32_why="KRM_SKIP_WIN32_SUITE is set"
elif ! win32_why=$(bash tools/probe-32bit.sh 2>&1); then
  win32_runs=0
fi
if [ "$win32_runs" -eq 1 ]; then
  need_i386
  need_packages "${WIN32_RUN_PACKAGES[@]}"
fi
stage "installing the Windows packages"

# Builds a Windows preset and checks what ships: the zip holds the .exe files,
# the README and the LICENSE, the manual in docs/ and the firmware example in
# examples/firmware/, nothing else (the Windows tools hash with the system's
# CNG and hold no Mbed TLS, whose licence only the POSIX install and zip
# carry), and each .exe imports only DLLs every Windows has.
build_windows() {
  local preset=$1 zip listing
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  cpack --preset "$preset" >/dev/null
  zip=$(ls "build/$preset/Krmpack-"*"-$preset.zip")
  listing=$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')
  echo "$zip: $listing"
  # Every page of docs/ travels.
  local expected="Krmpack.exe Krmunpack.exe LICENSE README.md docs/ "
  expected+=$( (cd docs && ls ./*.md) | sed 's|^\./|docs/|' | LC_ALL=C sort | tr '\n' ' ')
  expected+="examples/ examples/firmware/ examples/firmware/CMakeLists.txt"
  expected+=" examples/firmware/cortex-m0plus.cmake examples/firmware/firmware.S"
  expected+=" examples/firmware/firmware.ld "
  [ "$listing" = "$expected" ] || {
    echo "unexpected contents in $zip"
    return 1
  }
  bash tools/check-imports.sh "$(objdump_of "$preset")" "build/$preset/Krmpack.exe" \
    "build/$preset/Krmunpack.exe"
}
objdump_of() {
  case "$1" in
    win32) echo i686-w64-mingw32-objdump ;;
    win64) echo x86_64-w64-mingw32-objdump ;;
  esac
}

# Runs a Windows preset's suite; the wine server of the build's prefix would
# linger for a few seconds afterwards.
run_windows_suite() {
  local preset=$1 status=0
  ctest --preset "$preset" || status=$?
  bash tools/wine-run.sh --stop "build/$preset/wineprefix"
  return "$status"
}

build_windows win64
stage "the win64 build"
build_windows win32
stage "the win32 build"

# The 64-bit suite always runs, so a Windows suite has run whenever this
# script succeeds: a loader that cannot start fails its suite (wine-run.sh).
run_windows_suite win64
stage "the win64 suite"
if [ "$win32_runs" -eq 1 ]; then
  run_windows_suite win32
  stage "the win32 suite"
  echo "win32 suite: run: this machine runs 32-bit x86 programs"
else
  echo "win32 suite: not run: ${win32_why}; the win64 suite stands in"
fi
