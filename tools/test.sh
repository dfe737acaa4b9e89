#!/usr/bin/env bash
# Builds everything and runs every test: the debug suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a short
# bounded time under the same sanitizers, then the 32-bit Windows build, its
# zip, and its suite under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages "${BASE_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}" \
              "${READER_PACKAGES[@]}"

cmake --preset dev
cmake --build --preset dev
ctest --preset dev

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

bash tools/fuzz.sh --preset asan --time "${KRM_FUZZ_SECONDS:-30}"

# The Windows build. Its cross-check compares containers with build/dev's
# Krmpack, built above.
need_i386
need_packages "${WIN32_PACKAGES[@]}"
cmake --preset win32
cmake --build --preset win32

# The zip that ships: the .exe files and the README, nothing else.
cpack --preset win32 >/dev/null
zip=$(ls build/win32/Krmpack-*-win32.zip)
listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
echo "$zip: $listing"
[ "$listing" = "Krmpack.exe Krmunpack.exe README.md " ] || { echo "unexpected contents in $zip"; exit 1; }

status=0
ctest --preset win32 || status=$?
# The wine server of the build's prefix would linger for a few seconds.
WINEPREFIX="$PWD/build/win32/wineprefix" wineserver -k 2>/dev/null || true
exit "$status"
