#!/usr/bin/env bash
# What `cmake --install` and `cpack` put where. A full install into a scratch
# prefix: the tools in bin/, the reader's headers in include/, its library,
# both CMake packages and krm_reader.pc in lib/, the README and the licence in
# share/doc/; the installed tools pack the example and check it. The reader's
# component alone: its own files. The zip: the tools, the README and the
# LICENSE, flat.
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
share/doc/Krmpack/README.md"
for f in README.md LICENSE; do
  cmp "$src/$f" "$work/prefix/share/doc/Krmpack/$f"
done

# The installed tools work from there: Krmpack takes names from its own
# folder, bin/.
mkdir "$work/fw"
cp "$examples/example.h00" "$examples/example.h01" "$work/fw/"
"$work/prefix/bin/Krmpack" ../../fw/example.krm ../../fw/example.h00 ../../fw/example.h01
"$work/prefix/bin/Krmunpack" --verify "$work/fw/example.krm" "$work/fw/example.h00" \
  "$work/fw/example.h01"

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
README.md"
