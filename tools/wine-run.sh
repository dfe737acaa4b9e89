#!/usr/bin/env bash
# Runs a Windows program under wine for the Windows builds' tests (the builds'
# CMAKE_CROSSCOMPILING_EMULATOR):
#   tools/wine-run.sh PREFIX PROGRAM.exe [ARG...]
#   tools/wine-run.sh --stop PREFIX      ends the prefix's wine server
# The loader follows the program's format: wine's 32-bit loader for a PE32
# program, its 64-bit loader for PE32+. PREFIX is a wine prefix of the build's
# own (in the build tree, never in the repository), made on first use for
# that one format. Wine's own diagnostics are silenced so that standard output
# and standard error hold only the program's; the exit status is the
# program's. When the loader cannot start, the runner says why and exits 125:
# never a pass.
set -euo pipefail

# Debian's loaders and servers (packages wine32 and wine64), called directly:
# the /usr/bin/wine wrapper takes the 32-bit loader whenever it is installed,
# even for a 64-bit program.
wine_dir=${KRM_WINE_DIR:-/usr/lib/wine}

fail() {
  echo "wine-run.sh: $*" >&2
  exit 125
}

# The image format of a PE file: the optional header's magic, 0x10b for PE32
# and 0x20b for PE32+, after the "PE\0\0" signature that offset 0x3c names.
pe_format() {
  local file=$1 at sig magic
  at=$(od -An -tu4 -j60 -N4 "$file" 2>/dev/null | tr -d ' ') || return 1
  [ -n "$at" ] || return 1
  sig=$(od -An -tx1 -j"$at" -N4 "$file" | tr -d ' ')
  [ "$sig" = 50450000 ] || return 1
  magic=$(od -An -tx1 -j$((at + 24)) -N2 "$file" | tr -d ' ')
  case "$magic" in
    0b01) echo PE32 ;;
    0b02) echo PE32+ ;;
    *) return 1 ;;
  esac
}

select_wine() {
  case "$1" in
    PE32) bits=32 arch=win32 loader=$wine_dir/wine ;;
    PE32+) bits=64 arch=win64 loader=$wine_dir/wine64 ;;
  esac
  server=$wine_dir/wineserver$bits
  [ -x "$server" ] || server=$wine_dir/wineserver
  export WINEPREFIX=$prefix WINEARCH=$arch WINESERVER=$server
  # As Debian's wrapper does: the 64-bit loader is named for the programs it
  # starts in turn; the 32-bit one finds itself.
  [ "$bits" = 32 ] || export WINELOADER=$loader
}

if [ "${1:-}" = --stop ]; then
  prefix=$(realpath -m "$2")
  [ -e "$prefix/.krm-format" ] || exit 0
  select_wine "$(cat "$prefix/.krm-format")"
  "$server" -k 2>/dev/null || true
  exit 0
fi

[ $# -ge 2 ] || fail "usage: wine-run.sh PREFIX PROGRAM.exe [ARG...]"
prefix=$(realpath -m "$1")
shift
[ -f "$1" ] || fail "$1: no such program"
format=$(pe_format "$1") || fail "$1: not a PE32 or PE32+ program"
select_wine "$format"
[ -x "$loader" ] || fail "wine's $bits-bit loader $loader is not installed (Debian package wine$bits)"
export WINEDEBUG=-all
# No Mono/Gecko download prompts, no menu entries: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Console programs only: never try to reach a display.
unset DISPLAY WAYLAND_DISPLAY

if [ ! -e "$prefix/.krm-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Several tests may start at once: one of them makes the prefix.
  (
    flock 9
    if [ ! -e "$prefix/.krm-ready" ]; then
      # A loader the kernel cannot start (a 32-bit one where the kernel runs
      # no 32-bit program) fails here, with the system's reason.
      if ! why=$("$loader" --version 2>&1 >/dev/null); then
        fail "wine's $bits-bit loader cannot start: ${why:-no reason given}"
      fi
      if ! "$loader" wineboot -i </dev/null >"$prefix.log" 2>&1; then
        fail "wineboot could not make the prefix $prefix (see $prefix.log)"
      fi
      "$server" -w
      echo "$format" >"$prefix/.krm-format"
      touch "$prefix/.krm-ready"
    fi
  ) 9>"$prefix.lock"
fi
[ "$(cat "$prefix/.krm-format")" = "$format" ] ||
  fail "$1 is $format, but the prefix $prefix was made for $(cat "$prefix/.krm-format") programs"
# Keep one wine server up between the tests' programs (until 30 s after the
# last): a server that is shutting down while the next program starts can
# refuse it ("a wine server seems to be running, but I cannot connect to it").
# When this starts a new server (status 0; 2 when one runs already), wine's
# own services start here too, cut off from the caller's output: started by a
# test's program they would hold its standard error open, and the test would
# end only when the server does. The lock keeps the next program waiting until
# they are up.
(
  flock 9
  # (Neither may inherit the lock: it would stay held while the server runs.)
  if "$server" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    "$loader" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec "$loader" "$@"
