#!/usr/bin/env bash
# The Windows zip as a user gets it, unpacked into OUTDIR/unpacked (where the
# Wine runs of the zip's programs take them from), without running anything:
#
#   zip_contents.sh ZIP VERSION ARCH OBJDUMP SOURCE_DIR OUTDIR IMPORTING_PROBE.exe
#
# ARCH is x86_64 or i686. Checks: the zip's name; one folder
# anemometer-VERSION-windows-ARCH holding exactly anemometer.exe,
# anemometer-capture.exe, anemometer-inspect.exe, README.txt, LICENSE and
# THIRD_PARTY.md; the
# notices equal to the source's; README.txt for this version, with the keys,
# the capture tool and the licence, in CRLF lines; each .exe built for ARCH
# and importing only DLLs that Windows has (its own and d3d9.dll): not
# d3dx9_43.dll, nor a runtime DLL of the toolchain. IMPORTING_PROBE (the
# D3DX cross-check's d3dx_probe.exe) must still import d3dx9_43.dll, or the
# cross-check would not test the DLL.
set -eu

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -eq 7 ] || fail "usage: zip_contents.sh ZIP VERSION ARCH OBJDUMP SOURCE_DIR OUTDIR IMPORTING_PROBE.exe"
zip=$1
version=$2
arch=$3
objdump=$4
source_dir=$5
out=$6
importing_probe=$7
case "$arch" in
x86_64) format=pei-x86-64 ;;
i686) format=pei-i386 ;;
*) fail "unknown architecture '$arch' (x86_64 or i686)" ;;
esac
folder=anemometer-$version-windows-$arch
[ -f "$zip" ] || fail "no zip at $zip"
[ "$(basename "$zip")" = "$folder.zip" ] || fail "the zip is named $(basename "$zip"), not $folder.zip"

unpacked=$out/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"

files=$(cd "$unpacked" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected=""
for name in LICENSE README.txt THIRD_PARTY.md anemometer-capture.exe anemometer-inspect.exe \
    anemometer.exe; do
    expected="$expected$folder/$name "
done
[ "$files" = "$expected" ] || fail "the zip holds: $files; expected: $expected"
echo "files: $files"
dir=$unpacked/$folder

for notice in LICENSE THIRD_PARTY.md; do
    cmp -s "$dir/$notice" "$source_dir/$notice" || fail "$notice differs from the source's"
done
readme=$dir/README.txt
for text in "$version" "anemometer.exe" "anemometer-capture.exe --frame" "--trace" \
    "anemometer-inspect.exe steps" "anemometer-inspect.exe compare" "--device standin" "Page Up" "F7" "Alt+F4" "exit code 0" "MIT" "LICENSE" \
    "THIRD_PARTY.md" "d3dx9_43.dll" "SmartScreen" \
    "Direct3D 9 could not create its device: no usable display adapter or" "issue tracker"; do
    grep -qF -- "$text" "$readme" || fail "README.txt does not mention '$text'"
done
lines=$(wc -l <"$readme")
crlf=$(grep -c $'\r$' "$readme" || true)
[ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] ||
    fail "README.txt has $crlf CRLF lines of $lines"

# Windows' own DLLs the programs may import, lower case.
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll shell32.dll ole32.dll d3d9.dll "
imports_of() {
    "$objdump" -p "$1" | awk '/DLL Name:/ { print tolower($3) }' | LC_ALL=C sort | tr '\n' ' '
}
for exe in anemometer.exe anemometer-capture.exe anemometer-inspect.exe; do
    "$objdump" -f "$dir/$exe" | grep -q "file format $format" ||
        fail "$exe is not $format: $("$objdump" -f "$dir/$exe" | grep 'file format')"
    imports=$(imports_of "$dir/$exe")
    [ -n "$imports" ] || fail "$exe: objdump lists no imports"
    for dll in $imports; do
        [ "$dll" != d3dx9_43.dll ] || fail "$exe imports d3dx9_43.dll, which a stock Windows lacks"
        case "$system_dlls" in
        *" $dll "*) ;;
        *) fail "$exe imports $dll, which is not a DLL of Windows" ;;
        esac
    done
    echo "$exe ($format) imports: $imports"
done

case " $(imports_of "$importing_probe")" in
*" d3dx9_43.dll "*) echo "$(basename "$importing_probe") imports d3dx9_43.dll" ;;
*) fail "$importing_probe does not import d3dx9_43.dll: the D3DX cross-check would not test the DLL" ;;
esac
