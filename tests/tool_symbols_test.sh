#!/usr/bin/env bash
# What the shipped tools hold, by their symbols.
#
#   tool_symbols_test.sh machinery NM TEST_SUPPORT_LIBRARY TOOL...
# No test machinery: no symbol that the tests' support library defines (the
# fault seam's table of tests/FaultSeam.h, its arming and tracing, the shared
# helpers) is defined in either tool. The seam itself stays: each tool must
# define the table its file layer calls through, which also shows that nm
# reads the tool's symbols at all.
#
#   tool_symbols_test.sh links NM KRMPACK KRMUNPACK
# Each tool links only what it runs: Krmunpack holds no encoder and no
# BuildContainer, Krmpack no FileGroup, no standard input, no NameTaken
# (extraction's) and no manifest reader (it writes manifests, Krmunpack reads
# them). Each tool holds the other's, so the names are looked for
# where they must be found too.
set -euo pipefail
mode=$1
nm=$2
shift 2

# The names of the project's symbols (namespace krm) that a file defines with
# global linkage in its code or data (nm types T, D, B, R), demangled. The C++
# library's code that any program may hold a copy of is left out.
defined() {
  "$nm" -C --defined-only "$1" | sed -n 's/^[0-9a-fA-F]* [TDBR] //p' | grep -F 'krm::' |
    LC_ALL=C sort -u
}

# Every symbol a file defines, weak and local ones included, demangled.
everything() {
  "$nm" -C --defined-only "$1" | sed -n 's/^[0-9a-fA-F]* [A-Za-z] //p'
}

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

if [ "$mode" = links ]; then
  [ $# -eq 2 ] || { echo "usage: $0 links NM KRMPACK KRMUNPACK"; exit 2; }
  pack=$(defined "$1")
  unpack=$(defined "$2")
  packAll=$(everything "$1")
  unpackAll=$(everything "$2")
  # Each pattern: the tool that must define it; the other must hold nothing
  # of it, not even a weak or local copy.
  while read -r pattern owner; do
    if [ "$owner" = pack ]; then has=$pack lacks=$unpackAll hasName=$1 lacksName=$2
    else has=$unpack lacks=$packAll hasName=$2 lacksName=$1; fi
    grep -qE "$pattern" <<<"$has" || fail "$hasName defines nothing of $pattern: nothing to look for"
    found=$(grep -E "$pattern" <<<"$lacks" || true)
    [ -z "$found" ] || fail "$lacksName holds what it never runs: $(echo "$found" | head -3)"
  done <<'EOF2'
krm::TVLCCCompress:: pack
krm::StreamEncoder:: pack
krm::BuildContainer\( pack
krm::platform::FileGroup:: unpack
krm::platform::InputFile::OpenStandardInput\( unpack
krm::platform::NameTaken\( unpack
krm::ReadManifest\( unpack
EOF2
  [ "$failures" -eq 0 ] || exit 1
  echo "each tool links only what it runs: $*"
  exit 0
fi

support=$1
shift
machinery=$(defined "$support")
for name in 'krm::test::fault::Arm(' 'krm::test::fault::StartTrace()' \
  'krm::test::fault::Trace()' 'krm::test::fault::Reset()' 'krm::test::PackedContainer('; do
  grep -qF "$name" <<<"$machinery" || fail "$support does not define $name: nothing to look for"
done

for tool in "$@"; do
  symbols=$(defined "$tool")
  grep -qx 'krm::platform::seam::calls' <<<"$symbols" ||
    fail "$tool: the seam's table krm::platform::seam::calls is not among its symbols"
  found=$(LC_ALL=C comm -12 <(echo "$machinery") <(echo "$symbols"))
  if [ -n "$found" ]; then
    fail "$tool defines symbols of the tests' support library:"
    echo "$found" | head -20
  fi
  # Whatever else the tests' support would bring, weak symbols included, by
  # its namespace.
  found=$("$nm" -C --defined-only "$tool" | grep -F 'krm::test::' || true)
  [ -z "$found" ] || fail "$tool holds the tests' support: $(echo "$found" | head -5)"
done

[ "$failures" -eq 0 ] || exit 1
echo "no test machinery in: $*"
