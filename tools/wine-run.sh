#!/usr/bin/env bash
# Runs a Windows program under wine for the Windows build's tests (the build's
# CMAKE_CROSSCOMPILING_EMULATOR):
#   tools/wine-run.sh PREFIX PROGRAM.exe [ARG...]
# PREFIX is a wine prefix of the build's own (in the build tree, never in the
# repository), made on first use. Wine's own diagnostics are silenced so that
# standard output and standard error hold only the program's; the exit status
# is the program's.
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix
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
      wineboot -i </dev/null >"$prefix.log" 2>&1
      wineserver -w
      touch "$prefix/.krm-ready"
    fi
  ) 9>"$prefix.lock"
fi
# Keep one wine server up between the tests' programs (until 30 s after the
# last): a server that is shutting down while the next program starts can
# refuse it ("a wine server seems to be running, but I cannot connect to it").
wineserver -p30 2>/dev/null || true  # status 2: one is running already
exec wine "$@"
