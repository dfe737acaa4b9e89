#!/usr/bin/env bash
# A Cortex-M0+ firmware project whose toolchain file keeps package search in
# the target's sysroot, as chip vendors' files do (CMAKE_FIND_ROOT_PATH the
# sysroot, CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY), against a scratch install
# on CMAKE_PREFIX_PATH: the plain find_package(Krmpack) does not find the
# tools there; find_package(Krmpack 1.0 REQUIRED NO_CMAKE_FIND_ROOT_PATH), the
# call the docs give, does. The firmware of examples/firmware is linked, made
# Intel HEX beside its ELF file after the link ($<TARGET_FILE_DIR:firmware>),
# packed with STRICT from that generator expression, byte for byte what
# Krmpack writes for the file, and its test (Krmunpack --verify) passes; the
# ELF file itself ($<TARGET_FILE:firmware>) packed too, and verified against
# it; an edit of the firmware packs both again.
#   sysroot_test.sh BUILD_DIR WORK_DIR EXAMPLES_DIR
set -euo pipefail
build=$1 work=$2 examples=$3
for tool in arm-none-eabi-gcc arm-none-eabi-objcopy; do
  command -v $tool >/dev/null || { echo "skipped: $tool is missing (Debian gcc-arm-none-eabi)"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work/sysroot/lib/cmake" "$work/src"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cat > "$work/vendor.cmake" <<CMAKE
include($examples/firmware/cortex-m0plus.cmake)
set(CMAKE_FIND_ROOT_PATH $work/sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
CMAKE
cp "$examples/firmware/firmware.S" "$examples/firmware/firmware.ld" "$work/src/"
cat > "$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Firmware LANGUAGES ASM)
find_package(Krmpack 1.0 REQUIRED NO_CMAKE_FIND_ROOT_PATH)

add_executable(firmware firmware.S)
set_target_properties(firmware PROPERTIES SUFFIX .elf)
target_link_options(firmware PRIVATE -nostartfiles -nostdlib -T ${CMAKE_CURRENT_SOURCE_DIR}/firmware.ld)
add_custom_command(TARGET firmware POST_BUILD
                   COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:firmware>
                           $<TARGET_FILE_DIR:firmware>/firmware.hex
                   BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/firmware.hex
                   VERBATIM)
krm_add_container(firmware_container OUTPUT firmware.krm
                  SOURCES $<TARGET_FILE_DIR:firmware>/firmware.hex STRICT)
# The ELF file the link wrote, packed as it is.
krm_add_container(firmware_elf_container OUTPUT firmware-elf.krm SOURCES $<TARGET_FILE:firmware>
                  STRICT)

enable_testing()
add_test(NAME firmware.container_matches_firmware
         COMMAND Krmpack::Krmunpack --verify firmware.krm $<TARGET_FILE_DIR:firmware>/firmware.hex)
add_test(NAME firmware.elf_container_matches_firmware
         COMMAND Krmpack::Krmunpack --verify firmware-elf.krm $<TARGET_FILE:firmware>)
CMAKE
configure() {
  rm -rf "$work/build"
  cmake -S "$work/src" -B "$work/build" -G Ninja --toolchain "$work/vendor.cmake" \
        -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure.log" 2>&1
}

# The toolchain file does keep find_package in the sysroot.
sed -i 's/ NO_CMAKE_FIND_ROOT_PATH)$/)/' "$work/src/CMakeLists.txt"
! configure || { cat "$work/configure.log"; echo "the plain call found Krmpack in the sysroot"; exit 1; }
grep -q 'Could not find a package configuration file provided by "Krmpack"' "$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
echo "find_package(Krmpack 1.0 REQUIRED) with the sysroot's toolchain file: not found, as expected"

sed -i 's/^find_package(Krmpack 1.0 REQUIRED)$/find_package(Krmpack 1.0 REQUIRED NO_CMAKE_FIND_ROOT_PATH)/' \
  "$work/src/CMakeLists.txt"
configure || { cat "$work/configure.log"; exit 1; }
grep -q "^Krmpack_DIR:PATH=$work/prefix/" "$work/build/CMakeCache.txt" ||
  { grep Krmpack_DIR "$work/build/CMakeCache.txt"; echo "Krmpack found elsewhere"; exit 1; }
cmake --build "$work/build" > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
grep -q 'Packing firmware\.krm$' "$work/build.log" || { cat "$work/build.log"; exit 1; }
ctest --test-dir "$work/build" --output-on-failure > "$work/ctest.log" 2>&1 || { cat "$work/ctest.log"; exit 1; }
grep -q '100% tests passed, 0 tests failed out of 2$' "$work/ctest.log" || { cat "$work/ctest.log"; exit 1; }
"$work/prefix/bin/Krmpack" --cwd "$work/reference.krm" "$work/build/firmware.hex" >/dev/null
cmp "$work/reference.krm" "$work/build/firmware.krm"
"$work/prefix/bin/Krmunpack" --info "$work/build/firmware.krm"

# The generator expression is a dependency too: nothing is packed again with
# nothing changed, and an edited firmware is packed again.
cmake --build "$work/build" > "$work/build2.log" 2>&1 || { cat "$work/build2.log"; exit 1; }
! grep -q 'Packing' "$work/build2.log" || { cat "$work/build2.log"; echo "packed again"; exit 1; }
sed -i 's/"firmware 1\.0"/"firmware 1.1"/' "$work/src/firmware.S"
cmake --build "$work/build" > "$work/build3.log" 2>&1 || { cat "$work/build3.log"; exit 1; }
grep -q 'Packing firmware\.krm$' "$work/build3.log" && grep -q 'Packing firmware-elf\.krm$' "$work/build3.log" ||
  { cat "$work/build3.log"; echo "the edited firmware was not packed again"; exit 1; }
! cmp -s "$work/reference.krm" "$work/build/firmware.krm" || { echo "the same container"; exit 1; }
ctest --test-dir "$work/build" > "$work/ctest.log" 2>&1 || { cat "$work/ctest.log"; exit 1; }
