#!/usr/bin/env bash
# The picture cross-check for one case: anemometer-capture.exe under Wine
# (Wine's Direct3D 9) against anemometer-capture on
# Linux (the stand-in device), compared by compare_png.
#
#   capture_case.sh PREFIX CAPTURE.exe LINUX_CAPTURE COMPARE_PNG OUTDIR NAME FRAME KEYS \
#       [compare_png bounds...]
#
# KEYS is the capture tool's key list, or "-" for none. CAPTURE_WINE_SECONDS
# (120 if unset) bounds the run under Wine. The pictures and the
# difference picture stay in OUTDIR as NAME-windows.png, NAME-linux.png and
# NAME-diff.png. With EXPECT_D3DX (session.sh), the .exe must also say where
# its D3DX functions came from.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

[ $# -ge 8 ] || session_fail "usage: capture_case.sh PREFIX CAPTURE.exe LINUX_CAPTURE COMPARE_PNG OUTDIR NAME FRAME KEYS [BOUNDS...]"
prefix=$1
capture_exe=$2
capture_linux=$3
compare=$4
out=$5
name=$6
frame=$7
keys=$8
shift 8
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"

key_args=()
if [ "$keys" != "-" ]; then
    key_args=(--keys "$keys")
fi

mkdir -p "$out"
cd "$out"
rm -f "$name-windows.png" "$name-linux.png" "$name-diff.png"

session_start "$prefix"
status=0
session_wine "${CAPTURE_WINE_SECONDS:-120}" "$capture_exe" --frame "$frame" "${key_args[@]}" \
    --out "$name-windows.png" 2>"$SESSION_DIR/capture.log" || status=$?
cat "$SESSION_DIR/capture.log" >&2
[ "$status" -eq 0 ] || session_fail "$name: anemometer-capture.exe failed under Wine (exit code $status)"
session_check_d3dx "$SESSION_DIR/capture.log"
"$capture_linux" --frame "$frame" "${key_args[@]}" --out "$name-linux.png" ||
    session_fail "$name: anemometer-capture (Linux) failed"

status=0
result=$("$compare" "$name-linux.png" "$name-windows.png" --diff "$name-diff.png" "$@") || status=$?
echo "$name (frame $frame, keys $keys): $result"
[ "$status" -eq 0 ] || echo "pictures: $out/$name-linux.png $out/$name-windows.png $out/$name-diff.png"
exit "$status"
