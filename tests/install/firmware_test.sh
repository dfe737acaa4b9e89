#!/usr/bin/env bash
# examples/firmware, built as the header of its CMakeLists.txt says, against a
# scratch install: the Cortex-M0+ firmware is assembled, linked, turned into
# Intel HEX and packed by krm_add_container, and its CMake test (Krmunpack
# --verify) passes. Touching the assembly source packs the container again; an
# edit of it gives another container, which its test accepts, and which the
# old container no longer matches.
#   firmware_test.sh BUILD_DIR WORK_DIR EXAMPLES_DIR
set -euo pipefail
build=$1 work=$2 examples=$3
for tool in arm-none-eabi-gcc arm-none-eabi-objcopy; do
  command -v $tool >/dev/null || { echo "skipped: $tool is missing (Debian gcc-arm-none-eabi)"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
krmunpack="$work/prefix/bin/Krmunpack"
# A copy of the example, to edit.
cp -r "$examples/firmware" "$work/src"
src="$work/src" out="$work/build"

build_to() {
  cmake --build "$out" > "$1" 2>&1 || { cat "$1"; echo "the build failed"; exit 1; }
}
# Whether the build whose output is in LOG packed the container.
packed() {
  grep -q '^\[[0-9/]*\] Packing firmware\.krm$' "$1"
}
run_tests() {
  ctest --test-dir "$out" --output-on-failure > "$work/ctest.log" 2>&1
}

cmake -S "$src" -B "$out" -G Ninja --toolchain "$src/cortex-m0plus.cmake" \
      -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
build_to "$work/build1.log"
packed "$work/build1.log" || { cat "$work/build1.log"; echo "the container was not packed"; exit 1; }
run_tests || { cat "$work/ctest.log"; exit 1; }
grep -q '100% tests passed, 0 tests failed out of 1$' "$work/ctest.log" || { cat "$work/ctest.log"; exit 1; }
"$krmunpack" --info "$out/firmware.krm"

build_to "$work/build2.log"
! packed "$work/build2.log" || { cat "$work/build2.log"; echo "packed again with nothing changed"; exit 1; }

# A second apart, for file systems that keep coarse times.
sleep 1
touch "$src/firmware.S"
build_to "$work/build3.log"
packed "$work/build3.log" || { cat "$work/build3.log"; echo "touching the source did not pack again"; exit 1; }

cp "$out/firmware.krm" "$work/old.krm"
sed -i 's/"firmware 1\.0"/"firmware 1.1"/' "$src/firmware.S"
build_to "$work/build4.log"
packed "$work/build4.log" || { cat "$work/build4.log"; echo "editing the source did not pack again"; exit 1; }
status=0
"$krmunpack" --compare "$work/old.krm" "$out/firmware.krm" || status=$?
[ $status -eq 1 ] || { echo "the edited firmware gave the same container (status $status)"; exit 1; }
run_tests || { cat "$work/ctest.log"; exit 1; }

# The project's test fails on a container that does not hold the firmware.
cp "$work/old.krm" "$out/firmware.krm"
! run_tests || { cat "$work/ctest.log"; echo "the firmware's test passed on the old container"; exit 1; }
echo "the firmware's test fails on the old container:"
grep 'does not match' "$work/ctest.log"
