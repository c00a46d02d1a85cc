#!/usr/bin/env bash
# Checks the zip for Windows users that `cpack -G ZIP` makes in the Windows
# build folder: exactly vexil.exe (the program the Wine tests run, static,
# under 1 MiB), the licence and README.txt (CR LF line ends, as Windows
# editors show them), at the top of the zip.
#
# Usage: zip_test.sh WINDOWS_BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

zip=$build/vexil-$version-windows-x64.zip
rm -f "$zip"
(cd "$build" && cpack -G ZIP >/dev/null) || fail "cpack -G ZIP failed"
[ -f "$zip" ] || fail "no $zip"
(cd "$scratch" && cmake -E tar xf "$zip") || fail "the zip does not unpack"

files=$(cd "$scratch" && find . -type f | sort | tr '\n' ' ')
[ "$files" = "./LICENSE ./README.txt ./vexil.exe " ] || fail "the zip holds: $files"
cmp -s "$scratch/vexil.exe" "$build/vexil.exe" || fail "vexil.exe is not the one built"
size=$(stat -c %s "$scratch/vexil.exe")
[ "$size" -lt 1048576 ] || fail "vexil.exe is $size bytes, not under 1 MiB"
# Static: the only libraries it names are the system's own.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
    dlls=$("$objdump" -p "$scratch/vexil.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    [ -n "$dlls" ] || fail "objdump names no DLL of vexil.exe"
    for dll in $dlls; do
        case $dll in
        kernel32.dll | msvcrt.dll | api-ms-win-*) ;;
        *) fail "vexil.exe needs $dll" ;;
        esac
    done
fi
cmp -s "$scratch/LICENSE" "$source/LICENSE" || fail "LICENSE differs from the project's"
lines=$(wc -l <"$scratch/README.txt")
crlf=$(grep -c $'\r$' "$scratch/README.txt" || true)
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "README.txt: $crlf of $lines lines end in CR LF"
echo "zip: $files($size bytes of vexil.exe)"
