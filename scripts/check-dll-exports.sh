#!/bin/sh
# Checks the Windows effect library's binary interface with objdump -p: it exports exactly
# KRXARPDefProps, LoadEffect and UnLoadEffect, undecorated (no @N suffix, no leading underscore,
# nothing else such as the runtime's unwinder symbols), and imports only KERNEL32.dll and
# msvcrt.dll (the runtime is linked statically, so no mingw DLL is needed beside it).
#
#   check-dll-exports.sh OBJDUMP VoxClean.dll
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 OBJDUMP DLL" >&2
  exit 2
fi
objdump=$1
dll=$2

dump=$(LC_ALL=C "$objdump" -p "$dll") || {
  echo "error: $objdump -p $dll failed" >&2
  exit 1
}

# The name table follows "[Ordinal/Name Pointer] Table"; each line is "[ n] +base[ n] NAME".
exports=$(printf '%s\n' "$dump" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\].*[[:space:]]\([^[:space:]]*\)$/\1/p' | sort)
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort)

expected_exports=$(printf '%s\n' KRXARPDefProps LoadEffect UnLoadEffect)
expected_imports=$(printf '%s\n' KERNEL32.dll msvcrt.dll)

status=0
if [ "$exports" != "$expected_exports" ]; then
  echo "error: $dll exports" >&2
  printf '  %s\n' $exports >&2
  echo "expected exactly" >&2
  printf '  %s\n' $expected_exports >&2
  status=1
fi
if [ "$imports" != "$expected_imports" ]; then
  echo "error: $dll imports" >&2
  printf '  %s\n' $imports >&2
  echo "expected exactly" >&2
  printf '  %s\n' $expected_imports >&2
  status=1
fi
if [ $status -eq 0 ]; then
  echo "$dll: exports $(echo $exports), imports $(echo $imports)"
fi
exit $status
