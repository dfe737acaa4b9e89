#!/usr/bin/env bash
# Each Windows executable must run with no DLL beyond those Windows ships:
# it may import from KERNEL32.dll, msvcrt.dll and bcrypt.dll (CNG, whose
# SHA-256 the manifest's digests come from; on every Windows since Vista)
# only.
#   tools/check-imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
fails=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  if [ -z "$dlls" ]; then
    echo "FAIL: no import table read from $exe"
    fails=$((fails + 1))
    continue
  fi
  for dll in $dlls; do
    case "$dll" in
      kernel32.dll | msvcrt.dll | bcrypt.dll) ;;
      *)
        echo "FAIL: $(basename "$exe") needs $dll"
        fails=$((fails + 1))
        ;;
    esac
  done
  echo "$(basename "$exe") imports: $dlls"
done
[ "$fails" -eq 0 ]
