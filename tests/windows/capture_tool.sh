#!/usr/bin/env bash
# anemometer-capture.exe's own behaviour under Wine, where it could differ
# from the Linux tool's (long is 32 bits on Windows, file names and devices
# are Windows'): counts that a 32-bit long would wrap or cut are refused, a
# device and a folder are refused as outputs, and a short --frames sequence
# writes exactly its files, whose pictures match the Linux tool's.
#
#   capture_tool.sh PREFIX CAPTURE.exe LINUX_CAPTURE COMPARE_PNG OUTDIR [compare_png bounds...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

[ $# -ge 5 ] || session_fail "usage: capture_tool.sh PREFIX CAPTURE.exe LINUX_CAPTURE COMPARE_PNG OUTDIR [BOUNDS...]"
prefix=$1
capture_exe=$2
capture_linux=$3
compare=$4
out=$5
shift 5
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"

rm -rf "$out"
mkdir -p "$out/run"
cd "$out/run"
session_start "$prefix"

failures=0
# refused WHAT EXPECTED_TEXT ARGS...: exit code 2, one line naming the tool
# and saying EXPECTED_TEXT, nothing written.
refused() {
    local what=$1 text=$2
    shift 2
    local status=0
    session_wine 60 "$capture_exe" "$@" 2>"$out/stderr.txt" || status=$?
    local lines
    lines=$(tr -d '\r' <"$out/stderr.txt" | grep -c '' || true)
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ] ||
        ! grep -q "^anemometer-capture: .*$text" "$out/stderr.txt" ||
        [ -n "$(ls -A .)" ]; then
        echo "FAIL: $what: exit $status, stderr: $(cat "$out/stderr.txt"), folder: $(ls -A .)"
        failures=$((failures + 1))
    else
        echo "ok: $what: $(tr -d '\r' <"$out/stderr.txt")"
    fi
}

refused "frame 2^32 + 90" "bad frame" --frame 4294967386 --out x.png
refused "frame 2^31" "bad frame" --frame 2147483648 --out x.png
refused "4000000000 presses" "bad key count" --keys 'PGUP*4000000000' --out x.png
refused "2^32 + 1 presses" "bad key count" --keys 'PGUP*4294967297' --out x.png
refused "the NUL device" "is a device" --frame 100000000 --out NUL
refused "a folder" "is a folder" --frame 100000000 --out 'C:\windows'

status=0
session_wine 120 "$capture_exe" --frames 0:4:2 --out 'w-%02d.png' || status=$?
names=$(ls -A . | tr '\n' ' ')
if [ "$status" -ne 0 ] || [ "$names" != "w-00.png w-02.png w-04.png " ]; then
    echo "FAIL: --frames 0:4:2: exit $status, files: $names"
    failures=$((failures + 1))
else
    for frame in 0 2 4; do
        "$capture_linux" --frame $frame --out "$out/linux-$frame.png" ||
            session_fail "anemometer-capture (Linux) failed"
        result=$("$compare" "$out/linux-$frame.png" "w-0$frame.png" --diff "$out/diff-$frame.png" "$@") ||
            {
                echo "FAIL: frame $frame of the sequence: $result"
                failures=$((failures + 1))
                continue
            }
        echo "ok: frame $frame of the sequence: $result"
    done
fi
[ "$failures" -eq 0 ] || session_fail "$failures case(s) failed; pictures in $out"
