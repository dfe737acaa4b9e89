#!/usr/bin/env bash
# find_package(Krmpack) and krm_add_container in a project of a user's, built
# against a scratch install: a container from full paths and one from
# relative names in a subfolder (OUTPUT from the binary folder, SOURCES from
# the source folder), each byte for byte what Krmpack writes from names
# relative to its folder; nothing is packed again on a second build; a source
# that changes, or Krmpack, packs again, and only the containers concerned; a
# bad source fails the build; the installed Krmpack --version is the
# package's version. Generator expressions in OUTPUT and SOURCES, in a
# multi-configuration build whose configurations pack sources of their own.
# STRICT: a warning fails the build and writes nothing, where the same
# container without STRICT is packed with the warning. MANIFEST: the
# manifest made beside the container, and again with it. Wrong arguments
# stop the configuration with what was expected.
#   add_container_test.sh BUILD_DIR WORK_DIR EXAMPLES_DIR
set -euo pipefail
build=$1 work=$2 examples=$3

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
bin="$work/prefix/bin"

project="$work/project" out="$work/project-build"
mkdir -p "$project/fw" "$project/sub"
cp "$examples/example.h00" "$examples/example.h01" "$project/fw/"
cp "$examples/example.h00" "$project/sub/bank0.h00"
cp "$examples/example.h01" "$project/sub/bank1.h01"
cat > "$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Containers NONE)
find_package(Krmpack 1.0 REQUIRED)
message(STATUS "Krmpack package version: ${Krmpack_VERSION}")
krm_add_container(one OUTPUT ${CMAKE_BINARY_DIR}/one.krm SOURCES ${CMAKE_SOURCE_DIR}/fw/example.h00)
add_subdirectory(sub)
CMAKE
cat > "$project/sub/CMakeLists.txt" <<'CMAKE'
krm_add_container(two OUTPUT out/two.krm SOURCES bank0.h00 bank1.h01)
CMAKE

# What Krmpack writes for SOURCES given relative to its own folder.
reference() {
  local name=$1
  shift
  local rel=() f
  for f in "$@"; do
    rel+=("$(realpath --relative-to="$bin" "$f")")
  done
  "$bin/Krmpack" "$(realpath -m --relative-to="$bin" "$work/$name")" "${rel[@]}" >/dev/null
  echo "$work/$name"
}
check_containers() {
  cmp "$(reference one.krm "$project/fw/example.h00")" "$out/one.krm"
  cmp "$(reference two.krm "$project/sub/bank0.h00" "$project/sub/bank1.h01")" "$out/sub/out/two.krm"
  "$bin/Krmunpack" --verify "$out/sub/out/two.krm" "$project/sub/bank0.h00" "$project/sub/bank1.h01"
}
# The containers a build packed, from the comments of krm_add_container.
packed() {
  { grep -o 'Packing [^ ]*' "$1" || true; } | sort | tr '\n' ' '
}
expect_packed() {
  local log=$1 expected=$2 found
  found=$(packed "$log")
  [ "$found" = "$expected" ] || { cat "$log"; echo "packed: '$found', expected '$expected'"; exit 1; }
}

# Builds the project, its output in LOG, shown when the build fails.
build_to() {
  cmake --build "$out" > "$1" 2>&1 || { cat "$1"; echo "the build failed"; exit 1; }
}

cmake -S "$project" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure.log"
version=$(sed -n 's/^-- Krmpack package version: //p' "$work/configure.log")
[ "$("$bin/Krmpack" --version)" = "Krmpack $version" ] ||
  { echo "Krmpack --version: '$("$bin/Krmpack" --version)', the package: '$version'"; exit 1; }
build_to "$work/build1.log"
expect_packed "$work/build1.log" "Packing $out/one.krm Packing out/two.krm "
check_containers

build_to "$work/build2.log"
expect_packed "$work/build2.log" ""

# A source with other contents: bank 1 now holds what bank 0 holds.
cp "$examples/example.h00" "$project/sub/bank1.h01"
build_to "$work/build3.log"
expect_packed "$work/build3.log" "Packing out/two.krm "
check_containers

# A source touched, and Krmpack installed again (a second apart, for file
# systems that keep coarse times).
sleep 1
touch "$project/fw/example.h00"
build_to "$work/build4.log"
expect_packed "$work/build4.log" "Packing $out/one.krm "
touch "$bin/Krmpack"
build_to "$work/build5.log"
expect_packed "$work/build5.log" "Packing $out/one.krm Packing out/two.krm "

# A bad record fails the build, with Krmpack's error: a data digit of line 2
# that is no hexadecimal digit.
sed -i '2s/^\(.\{9\}\)./\1G/' "$project/sub/bank0.h00"
status=0
cmake --build "$out" > "$work/build6.log" 2>&1 || status=$?
grep -q 'Error : 005\.' "$work/build6.log" && [ $status -ne 0 ] ||
  { cat "$work/build6.log"; echo "a bad source must fail the build (status $status)"; exit 1; }

# Generator expressions, in a build of two configurations: the source is a
# file that each configuration generates beside its own app
# ($<TARGET_FILE_DIR:app>), and the container goes to a folder of the
# configuration's ($<CONFIG>/app.krm, from the binary folder).
gen="$work/genex" genout="$work/genex-build"
mkdir -p "$gen"
cp "$examples/example.h00" "$examples/example.h01" "$gen/"
printf 'int main(void) { return 0; }\n' > "$gen/app.c"
cat > "$gen/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Generated C)
find_package(Krmpack 1.0 REQUIRED)
add_executable(app app.c)
file(GENERATE OUTPUT "$<TARGET_FILE_DIR:app>/app.hex" INPUT example.h00 CONDITION $<CONFIG:Debug>)
file(GENERATE OUTPUT "$<TARGET_FILE_DIR:app>/app.hex" INPUT example.h01
     CONDITION $<NOT:$<CONFIG:Debug>>)
krm_add_container(app_krm OUTPUT "$<CONFIG>/app.krm" SOURCES "$<TARGET_FILE_DIR:app>/app.hex")
CMAKE
cmake -S "$gen" -B "$genout" -G "Ninja Multi-Config" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CONFIGURATION_TYPES="Debug;Release" > "$work/genex.log" 2>&1 ||
  { cat "$work/genex.log"; exit 1; }
for config in Debug Release; do
  cmake --build "$genout" --config $config > "$work/genex-$config.log" 2>&1 ||
    { cat "$work/genex-$config.log"; echo "the $config build failed"; exit 1; }
  grep -q "Create $config/app.krm success\." "$work/genex-$config.log" ||
    { cat "$work/genex-$config.log"; echo "the $config build did not pack"; exit 1; }
done
cmp "$(reference genex-debug.krm "$gen/example.h00")" "$genout/Debug/app.krm"
cmp "$(reference genex-release.krm "$gen/example.h01")" "$genout/Release/app.krm"
cmake --build "$genout" --config Debug > "$work/genex-again.log" 2>&1
! grep -q 'Packing' "$work/genex-again.log" || { cat "$work/genex-again.log"; echo "packed again"; exit 1; }

# STRICT: an empty source is a warning, which fails the build of the strict
# container (and writes none) and not the other's; with bytes in that
# source, the strict container is packed too.
strict="$work/strict" strictout="$work/strict-build"
mkdir -p "$strict"
cp "$examples/example.h00" "$strict/"
: > "$strict/bank1.bin"
cat > "$strict/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Strict NONE)
find_package(Krmpack 1.0 REQUIRED)
krm_add_container(lenient OUTPUT lenient.krm SOURCES example.h00 bank1.bin)
krm_add_container(strict OUTPUT strict.krm SOURCES example.h00 bank1.bin STRICT)
CMAKE
cmake -S "$strict" -B "$strictout" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$strictout" --target lenient > "$work/lenient.log" 2>&1 ||
  { cat "$work/lenient.log"; echo "the build without STRICT failed"; exit 1; }
grep -q 'Krmpack: warning: .*bank1.bin is empty, so bank 1 is left erased' "$work/lenient.log" ||
  { cat "$work/lenient.log"; echo "no warning without STRICT"; exit 1; }
status=0
cmake --build "$strictout" --target strict > "$work/strict1.log" 2>&1 || status=$?
[ $status -ne 0 ] && grep -q 'Error : 007\.' "$work/strict1.log" &&
  grep -q 'Krmpack: error (--strict): .*bank1.bin is empty' "$work/strict1.log" &&
  [ ! -e "$strictout/strict.krm" ] ||
  { cat "$work/strict1.log"; echo "STRICT: a warning must fail the build (status $status)"; exit 1; }
printf '\001\002\003\004' > "$strict/bank1.bin"
cmake --build "$strictout" --target strict > "$work/strict2.log" 2>&1 ||
  { cat "$work/strict2.log"; echo "STRICT: the build without a warning failed"; exit 1; }
cmp "$(reference strict.krm "$strict/example.h00" "$strict/bank1.bin")" "$strictout/strict.krm"

# MANIFEST: the manifest is a second output of the step, with the firmware
# version and target given; both files byte for byte what Krmpack writes for
# the same names, and the manifest passes Krmunpack --verify --manifest with
# the sources. Nothing is made again on a second build; a source touched, a
# source changed, or the manifest removed makes both again.
man="$work/manifest" manout="$work/manifest-build"
mkdir -p "$man"
cp "$examples/example.h00" "$examples/example.h01" "$man/"
cat > "$man/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Manifest NONE)
find_package(Krmpack 1.0 REQUIRED)
krm_add_container(app OUTPUT app.krm SOURCES example.h00 example.h01
                  MANIFEST proof/app.manifest.json FIRMWARE_VERSION 1.4.0 TARGET "microbit v1")
CMAKE
cmake -S "$man" -B "$manout" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
build_manifest() {
  cmake --build "$manout" > "$1" 2>&1 || { cat "$1"; echo "the build failed"; exit 1; }
}
# The build's container and manifest are byte for byte what Krmpack writes
# for the same names (the container's among them, so it is written again in
# place; the manifest records no name of its own).
check_pair() {
  cp "$manout/app.krm" "$work/built.krm"
  cp "$manout/proof/app.manifest.json" "$work/built.json"
  "$bin/Krmpack" --manifest "$work/reference.json" --firmware-version 1.4.0 \
    --target "microbit v1" "$manout/app.krm" "$man/example.h00" "$man/example.h01" >/dev/null
  cmp "$manout/app.krm" "$work/built.krm"
  cmp "$work/reference.json" "$work/built.json"
}
build_manifest "$work/manifest1.log"
expect_packed "$work/manifest1.log" "Packing app.krm "
[ -f "$manout/app.krm" ] && [ -f "$manout/proof/app.manifest.json" ] ||
  { cat "$work/manifest1.log"; echo "MANIFEST: the container and the manifest were not both made"; exit 1; }
"$bin/Krmunpack" --verify --manifest "$manout/proof/app.manifest.json" "$manout/app.krm" \
  "$man/example.h00" "$man/example.h01"
grep -q '"firmware_version": "1.4.0",' "$manout/proof/app.manifest.json" &&
  grep -q '"target": "microbit v1",' "$manout/proof/app.manifest.json" ||
  { cat "$manout/proof/app.manifest.json"; echo "MANIFEST: the user's fields are not there"; exit 1; }
build_manifest "$work/manifest2.log"
expect_packed "$work/manifest2.log" ""
old_manifest=$(cat "$manout/proof/app.manifest.json")
sleep 1
touch "$man/example.h00"
build_manifest "$work/manifest3.log"
expect_packed "$work/manifest3.log" "Packing app.krm "
[ "$manout/proof/app.manifest.json" -nt "$man/example.h00" ] && [ "$manout/app.krm" -nt "$man/example.h00" ] ||
  { echo "MANIFEST: a touched source did not make both files again"; exit 1; }
# Bank 1 from bank 0's source: another container, another manifest.
cp "$examples/example.h00" "$man/example.h01"
build_manifest "$work/manifest4.log"
expect_packed "$work/manifest4.log" "Packing app.krm "
[ "$(cat "$manout/proof/app.manifest.json")" != "$old_manifest" ] ||
  { echo "MANIFEST: a changed source left the manifest as it was"; exit 1; }
"$bin/Krmunpack" --verify --manifest "$manout/proof/app.manifest.json" "$manout/app.krm" \
  "$man/example.h00" "$man/example.h01"
check_pair
rm "$manout/proof/app.manifest.json"
build_manifest "$work/manifest5.log"
expect_packed "$work/manifest5.log" "Packing app.krm "
cmp "$manout/proof/app.manifest.json" "$work/built.json"

# Wrong arguments: the call, then what the configuration must say.
cases=(
  'krm_add_container(t SOURCES a.h00)|no OUTPUT'
  'krm_add_container(t OUTPUT t.krm)|SOURCES names 0 files; expected one or two'
  'krm_add_container(t OUTPUT t.krm SOURCES a.h00 b.h01 c.bin)|SOURCES names 3 files; expected one or two'
  'krm_add_container(t OUTPUT t.krm SOURCE a.h00)|unexpected arguments "SOURCE;a.h00"'
  'krm_add_container(t OUTPUT t.krm SOURCES a.h00 STRICT ON)|unexpected arguments "ON"'
  'krm_add_container(t OUTPUT t.krm SOURCES a.h00 FIRMWARE_VERSION 1.0)|FIRMWARE_VERSION is a field of the manifest; give MANIFEST <file> with it'
  'krm_add_container(t OUTPUT t.krm SOURCES a.h00 TARGET board)|TARGET is a field of the manifest; give MANIFEST <file> with it'
  'krm_add_container(t OUTPUT t.krm SOURCES a.h00 MANIFEST)|MANIFEST takes a value'
)
for case in "${cases[@]}"; do
  call=${case%%|*} message=${case#*|}
  rm -rf "$work/wrong" "$work/wrong-build"
  mkdir "$work/wrong"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(Wrong NONE)\nfind_package(Krmpack REQUIRED)\n%s\n' \
    "$call" > "$work/wrong/CMakeLists.txt"
  status=0
  cmake -S "$work/wrong" -B "$work/wrong-build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    > "$work/wrong.log" 2>&1 || status=$?
  # CMake wraps long messages: compare with the lines joined.
  if [ $status -eq 0 ] || ! tr -s ' \n' ' ' < "$work/wrong.log" | grep -qF "$message"; then
    cat "$work/wrong.log"
    echo "$call: expected a failed configuration saying: $message"
    exit 1
  fi
  echo "$call: $message"
done
