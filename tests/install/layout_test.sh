#!/usr/bin/env bash
# What `cmake --install` and `cpack` put where. A full install into a scratch
# prefix: the tools in bin/, the reader's headers in include/, its library,
# both CMake packages and krm_reader.pc in lib/, the README, the licence, the
# manual (docs/) and the firmware example in share/doc/, as in the source
# tree, with Mbed TLS's licence and copyright notice (the tools hold its
# SHA-256) as the system has them; the installed tools pack the example and
# its manifest, and check both. The reader's
# component alone: its own files. The zip: the tools, the README and the
# LICENSE at its top, the manual, the firmware example and Mbed TLS's licence
# beside them. In the install and in the zip, every relative link of the
# README and the manual leads to a file that is there.
#   layout_test.sh BUILD_DIR WORK_DIR EXAMPLES_DIR
set -euo pipefail
build=$1 work=$2 examples=$3
src=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$work"
mkdir -p "$work"

# The files under a folder, one a line, sorted; the name of the build
# configuration in an exported target file (…Targets-debug.cmake) as CONFIG.
listing() {
  (cd "$1" && find . -type f -o -type l) | sed -e 's|^\./||' -e 's|Targets-[a-z]*\.cmake$|Targets-CONFIG.cmake|' |
    LC_ALL=C sort
}
# The relative links of the Markdown files under a folder, as FILE: LINK,
# whose target (the part before any #) is not a file or folder under it.
broken_links() {
  local dir file link path
  dir=$(realpath "$1")
  while IFS= read -r file; do
    { grep -o '](\([^)]*\))' "$file" || true; } | sed 's/^](\(.*\))$/\1/' |
      while IFS= read -r link; do
        case $link in http://* | https://* | mailto:* | \#*) continue ;; esac
        path=$(realpath -m "$(dirname "$file")/${link%%#*}")
        case $path/ in "$dir"/*) [ -e "$path" ] && continue ;; esac
        echo "${file#"$dir"/}: $link"
      done
  done < <(find "$dir" -name '*.md' | LC_ALL=C sort)
}
expect_links() {
  local what=$1 dir=$2 broken count
  broken=$(broken_links "$dir")
  [ -z "$broken" ] || { echo "$what: links that lead to nothing there:"; echo "$broken"; exit 1; }
  # Links found at all: a pattern that matched nothing would pass any tree.
  count=$(find "$dir" -name '*.md' -exec grep -oh '](\([^)]*\))' {} + |
    grep -cv '](\(https\?:\|mailto:\|#\)')
  [ "$count" -gt 0 ] || { echo "$what: no relative links found"; exit 1; }
  echo "$what: $count relative links, each to a file there"
}
# Every page of the source tree's manual, under the folder given, one a
# line: a page added to docs/ must travel too.
manual_pages() {
  (cd "$src/docs" && ls ./*.md) | sed "s|^\./|$1/|" | LC_ALL=C sort
}
expect_listing() {
  local what=$1 dir=$2 expected=$3 found
  found=$(listing "$dir")
  if [ "$found" != "$expected" ]; then
    echo "$what holds:"; echo "$found"
    echo "expected:"; echo "$expected"
    exit 1
  fi
  echo "$what: $(echo "$found" | tr '\n' ' ')"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
expect_listing "full install" "$work/prefix" "bin/Krmpack
bin/Krmunpack
include/krm_format.h
include/krm_reader.h
lib/cmake/KrmReader/KrmReaderConfig.cmake
lib/cmake/KrmReader/KrmReaderConfigVersion.cmake
lib/cmake/KrmReader/KrmReaderTargets-CONFIG.cmake
lib/cmake/KrmReader/KrmReaderTargets.cmake
lib/cmake/Krmpack/KrmpackConfig.cmake
lib/cmake/Krmpack/KrmpackConfigVersion.cmake
lib/cmake/Krmpack/KrmpackFunctions.cmake
lib/cmake/Krmpack/KrmpackTargets-CONFIG.cmake
lib/cmake/Krmpack/KrmpackTargets.cmake
lib/libkrm_reader.a
lib/pkgconfig/krm_reader.pc
share/doc/KrmReader/LICENSE
share/doc/Krmpack/LICENSE
share/doc/Krmpack/README.md
$(manual_pages share/doc/Krmpack/docs)
share/doc/Krmpack/examples/firmware/CMakeLists.txt
share/doc/Krmpack/examples/firmware/cortex-m0plus.cmake
share/doc/Krmpack/examples/firmware/firmware.S
share/doc/Krmpack/examples/firmware/firmware.ld
share/doc/Krmpack/mbedtls/LICENSE
share/doc/Krmpack/mbedtls/copyright"
for f in $(cd "$work/prefix/share/doc/Krmpack" && find . -type f -not -path './mbedtls/*'); do
  cmp "$src/$f" "$work/prefix/share/doc/Krmpack/$f"
done
# Mbed TLS's licence as the system holds it: the Apache License 2.0 and
# Debian's copyright file, which names its holders.
licence=$(sed -n 's/^KRM_MBEDTLS_LICENSE:FILEPATH=//p' "$build/CMakeCache.txt")
notice=$(sed -n 's/^KRM_MBEDTLS_COPYRIGHT:FILEPATH=//p' "$build/CMakeCache.txt")
cmp "$licence" "$work/prefix/share/doc/Krmpack/mbedtls/LICENSE"
cmp "$notice" "$work/prefix/share/doc/Krmpack/mbedtls/copyright"
grep -q 'Apache License' "$work/prefix/share/doc/Krmpack/mbedtls/LICENSE" &&
  grep -q 'Mbed TLS' "$work/prefix/share/doc/Krmpack/mbedtls/copyright" ||
  { echo "share/doc/Krmpack/mbedtls/ does not hold Mbed TLS's licence and notice"; exit 1; }
expect_links "share/doc/Krmpack" "$work/prefix/share/doc/Krmpack"

# The installed tools work from there: Krmpack takes names from its own
# folder, bin/.
mkdir "$work/fw"
cp "$examples/example.h00" "$examples/example.h01" "$work/fw/"
"$work/prefix/bin/Krmpack" --manifest ../../fw/example.json ../../fw/example.krm \
  ../../fw/example.h00 ../../fw/example.h01
"$work/prefix/bin/Krmunpack" --verify --manifest "$work/fw/example.json" "$work/fw/example.krm" \
  "$work/fw/example.h00" "$work/fw/example.h01"

cmake --install "$build" --component reader --prefix "$work/reader" >/dev/null
expect_listing "component reader" "$work/reader" "include/krm_format.h
include/krm_reader.h
lib/cmake/KrmReader/KrmReaderConfig.cmake
lib/cmake/KrmReader/KrmReaderConfigVersion.cmake
lib/cmake/KrmReader/KrmReaderTargets-CONFIG.cmake
lib/cmake/KrmReader/KrmReaderTargets.cmake
lib/libkrm_reader.a
lib/pkgconfig/krm_reader.pc
share/doc/KrmReader/LICENSE"

# The zip, made by cpack as the Windows builds make theirs.
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >/dev/null
zip=$(ls "$work/cpack/"*.zip)
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
expect_listing "$(basename "$zip")" "$work/unzipped" "Krmpack
Krmunpack
LICENSE
README.md
$(manual_pages docs)
examples/firmware/CMakeLists.txt
examples/firmware/cortex-m0plus.cmake
examples/firmware/firmware.S
examples/firmware/firmware.ld
mbedtls/LICENSE
mbedtls/copyright"
cmp "$licence" "$work/unzipped/mbedtls/LICENSE"
cmp "$notice" "$work/unzipped/mbedtls/copyright"
expect_links "$(basename "$zip")" "$work/unzipped"
