#!/usr/bin/env bash
# The reader library vendored into Cortex-M0+ projects of other names and
# versions, each built with arm-none-eabi-gcc (warnings as errors) into a
# bootloader linked against krm_reader and one against krm_reader_small:
#   copy   project(Boot LANGUAGES C), no version: reader/ copied into the
#          project, add_subdirectory(third_party/krm_reader)
#   subdir project(Boot VERSION 3.2 LANGUAGES C): add_subdirectory of the
#          reader where it stands, with KRMR_INSTALL=ON
#   fetch  project(Loader VERSION 0.9 LANGUAGES C): FetchContent of a tarball
#          of the tree, SOURCE_SUBDIR reader, with KRMR_INSTALL=ON
# Each must build, link the reader's code for the Cortex-M0+ (the fast build
# with its tables, the small one without), keep its own version, and bring in
# nothing of the tools, GoogleTest or zlib. Where it installs the reader, the
# package and krm_reader.pc carry the reader's version from krm_reader.h;
# where it does not, `cmake --install` installs nothing of it.
#   vendor_test.sh WORK_DIR
set -euo pipefail
work=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
command -v arm-none-eabi-gcc >/dev/null || {
  echo "skipped: arm-none-eabi-gcc is missing (Debian gcc-arm-none-eabi)"; exit 77; }
command -v pkg-config >/dev/null || { echo "skipped: pkg-config is missing (Debian pkg-config)"; exit 77; }

# The reader's version, read here from its header.
version=$(for part in MAJOR MINOR PATCH; do
  sed -n "s/^#define KRMR_VERSION_$part \([0-9]*\)$/\1/p" "$src/reader/krm_reader.h"
done | paste -sd.)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "no version in krm_reader.h: '$version'"; exit 1; }
echo "reader version $version"

rm -rf "$work"
mkdir -p "$work"
# What FetchContent downloads: the tree's top-level files with reader/.
tar -C "$src" -czf "$work/krmpack.tar.gz" CMakeLists.txt CMakePresets.json LICENSE cmake reader

cat > "$work/boot.c" <<'C'
/* A bootloader's update on a Cortex-M0+: the container staged in flash at
 * 0x8000 goes through the reader, the image out a page at a time. */
#include "krm_reader.h"

#define STAGED ((const uint8_t*)0x00008000u)
#define STAGED_BYTES 0x7000u

static krmr_reader reader;
static uint8_t page[256];
volatile uint32_t programmed;
volatile uint32_t verdict;

void reset(void);
void reset(void) {
  size_t at = 0, fill = 0, used, made;
  krmr_status status = KRMR_NEED_INPUT;
  krmr_init(&reader);
  while (at < STAGED_BYTES && status != KRMR_FAULT) {
    status = krmr_feed(&reader, STAGED + at, STAGED_BYTES - at, &used, page + fill,
                       sizeof page - fill, &made);
    at += used;
    fill += made;
    if (fill == sizeof page) {
      programmed = programmed + page[0];
      fill = 0;
    }
  }
  verdict = krmr_finish(&reader) == KRMR_VALID ? krmr_crc32(&reader, KRMR_CRC_IMAGE)
                                               : (uint32_t)krmr_fault_of(&reader).kind;
  for (;;) {
  }
}
C

# name|project() line|how the reader comes in|whether it installs the reader
cases=(
  "copy|project(Boot LANGUAGES C)|add_subdirectory(third_party/krm_reader)|no"
  "subdir|project(Boot VERSION 3.2 LANGUAGES C)|set(KRMR_INSTALL ON)
add_subdirectory(\${KRM_READER_DIR} krm_reader)|yes"
  "fetch|project(Loader VERSION 0.9 LANGUAGES C)|set(KRMR_INSTALL ON)
include(FetchContent)
FetchContent_Declare(krm URL file://$work/krmpack.tar.gz SOURCE_SUBDIR reader)
FetchContent_MakeAvailable(krm)|yes"
)
for case in "${cases[@]}"; do
  IFS='|' read -r -d '' name project_line reader_lines installs < <(printf '%s\0' "$case") || true
  installs=${installs%$'\n'}
  project="$work/$name" out="$work/$name-build"
  mkdir -p "$project"
  cp "$work/boot.c" "$src/examples/firmware/firmware.ld" "$project/"
  if [ "$name" = copy ]; then
    mkdir -p "$project/third_party"
    cp -r "$src/reader" "$project/third_party/krm_reader"
  fi
  cat > "$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
$project_line
set(CMAKE_C_FLAGS "\${CMAKE_C_FLAGS} -Os -Wall -Wextra -Wpedantic -Werror")
$reader_lines
foreach(lib krm_reader krm_reader_small)
  add_executable(boot_\${lib} boot.c)
  set_target_properties(boot_\${lib} PROPERTIES SUFFIX .elf)
  target_link_libraries(boot_\${lib} PRIVATE \${lib} gcc)
  target_link_options(boot_\${lib} PRIVATE -nostartfiles -nostdlib
                      -T \${CMAKE_CURRENT_SOURCE_DIR}/firmware.ld)
endforeach()
file(WRITE \${CMAKE_BINARY_DIR}/project.txt "\${PROJECT_NAME} \${PROJECT_VERSION}")
CMAKE
  echo "== $name: $project_line"
  cmake -S "$project" -B "$out" -G Ninja --toolchain "$src/examples/firmware/cortex-m0plus.cmake" \
        -DKRM_READER_DIR="$src/reader" > "$work/$name-configure.log" 2>&1 ||
    { cat "$work/$name-configure.log"; exit 1; }
  cmake --build "$out" > "$work/$name-build.log" 2>&1 || { cat "$work/$name-build.log"; exit 1; }

  expected_project=$(sed -n 's/^project(\([A-Za-z]*\)\( VERSION \([0-9.]*\)\)\{0,1\} .*/\1 \3/p' <<< "$project_line")
  [ "$(cat "$out/project.txt")" = "$expected_project" ] ||
    { echo "the project became '$(cat "$out/project.txt")', expected '$expected_project'"; exit 1; }

  for lib in krm_reader krm_reader_small; do
    elf="$out/boot_$lib.elf"
    arm-none-eabi-readelf -h "$elf" | grep -q 'Machine: *ARM$' || { echo "$elf: not an ARM program"; exit 1; }
    arm-none-eabi-nm "$elf" | grep -q ' T krmr_feed$' || { echo "$elf: krmr_feed was not linked"; exit 1; }
    read -r text _ < <(arm-none-eabi-size "$elf" | tail -1)
    echo "boot_$lib.elf: $text bytes of code and constants"
    # The fast build holds 19,712 bytes of tables; the small one fits 1.5 KB.
    if [ $lib = krm_reader ]; then
      [ "$text" -gt 19712 ] || { echo "the fast build's tables are missing"; exit 1; }
    else
      [ "$text" -lt 4096 ] || { echo "the small build is not the one linked"; exit 1; }
    fi
  done

  # The file names of the build's targets.
  targets=$(ninja -C "$out" -t targets all | cut -d: -f1 | sed 's|.*/||')
  if grep -Eix 'krmpack|krmunpack|lib(krmcore|krmpack|krmunpack)\.a|.*(gtest|gmock|_test|fast_tables|zlib).*' \
       <<< "$targets"; then
    echo "targets of the tools or of the tests came in"; exit 1
  fi
  if grep -Ei '^(GTest|GTEST|ZLIB|nlohmann|KRM_TESTS)' "$out/CMakeCache.txt"; then
    echo "GoogleTest, zlib or the tools' settings came in"; exit 1
  fi

  cmake --install "$out" --prefix "$work/$name-prefix" > /dev/null
  if [ "$installs" = no ]; then
    [ ! -e "$work/$name-prefix" ] || { find "$work/$name-prefix"; echo "the reader was installed"; exit 1; }
    continue
  fi
  found=$(PKG_CONFIG_PATH="$work/$name-prefix/lib/pkgconfig" pkg-config --modversion krm_reader)
  [ "$found" = "$version" ] || { echo "krm_reader.pc says $found"; exit 1; }
  # find_package takes the reader's version, and only a version compatible
  # with it.
  mkdir -p "$work/$name-find"
  cat > "$work/$name-find/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Find NONE)
find_package(KrmReader $version EXACT REQUIRED)
message(STATUS "KrmReader \${KrmReader_VERSION}")
find_package(KrmReader 3.2 QUIET)
if(KrmReader_FOUND)
  message(FATAL_ERROR "KrmReader found as version 3.2")
endif()
CMAKE
  cmake -S "$work/$name-find" -B "$work/$name-find/build" -DCMAKE_PREFIX_PATH="$work/$name-prefix" \
    > "$work/$name-find.log" 2>&1 || { cat "$work/$name-find.log"; exit 1; }
  grep "KrmReader $version" "$work/$name-find.log"
done
