#!/usr/bin/env bash
# The shipped tools hold no test machinery: no symbol that the tests' support
# library defines (the fault seam's table of tests/FaultSeam.h, its arming
# and tracing, the shared helpers) is defined in either tool. The seam itself
# stays: each tool must define the table its file layer calls through, which
# also shows that nm reads the tool's symbols at all.
#   tool_symbols_test.sh NM TEST_SUPPORT_LIBRARY TOOL...
set -euo pipefail
nm=$1
support=$2
shift 2

# The names of the project's symbols (namespace krm) that a file defines with
# global linkage in its code or data (nm types T, D, B, R), demangled. The C++
# library's code that any program may hold a copy of is left out.
defined() {
  "$nm" -C --defined-only "$1" | sed -n 's/^[0-9a-fA-F]* [TDBR] //p' | grep -F 'krm::' |
    LC_ALL=C sort -u
}

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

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
