#!/usr/bin/env bash
# The 32-bit Windows build against the 64-bit one: both anemometer-capture.exe
# under Wine (the 32-bit one through WoW64 in the same prefix), frame and keys
# as given, compared by compare_png within the bounds given.
#
#   same_pictures.sh PREFIX CAPTURE32.exe CAPTURE64.exe COMPARE_PNG OUTDIR \
#       [BOUNDS...] -- CASE...
#
# BOUNDS are compare_png's options (none: equal pixel for pixel). Each CASE
# is NAME:FRAME:KEYS, KEYS the capture tool's key list or "-" for none. The
# pictures stay in OUTDIR as NAME-32.png and NAME-64.png, with NAME-diff.png
# when they are beyond the bounds.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

usage="usage: same_pictures.sh PREFIX CAPTURE32.exe CAPTURE64.exe COMPARE_PNG OUTDIR [BOUNDS...] -- CASE..."
[ $# -ge 6 ] || session_fail "$usage"
prefix=$1
capture32=$2
capture64=$3
compare=$4
out=$5
shift 5
bounds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    bounds+=("$1")
    shift
done
[ $# -ge 2 ] || session_fail "$usage"
shift
[ ${#bounds[@]} -gt 0 ] || bounds=(--max-diff 0)
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"

mkdir -p "$out"
cd "$out"
session_start "$prefix"

failed=0
for case in "$@"; do
    session_case "$case"
    rm -f "$name-32.png" "$name-64.png" "$name-diff.png"
    session_wine 120 "$capture32" --frame "$frame" "${key_args[@]}" --out "$name-32.png" ||
        session_fail "$name: the 32-bit anemometer-capture.exe failed under Wine"
    session_wine 120 "$capture64" --frame "$frame" "${key_args[@]}" --out "$name-64.png" ||
        session_fail "$name: the 64-bit anemometer-capture.exe failed under Wine"
    status=0
    result=$("$compare" "$name-32.png" "$name-64.png" --diff "$name-diff.png" "${bounds[@]}") ||
        status=$?
    echo "$name (frame $frame, keys $keys): $result"
    if [ "$status" -ne 0 ]; then
        echo "pictures: $out/$name-32.png $out/$name-64.png $out/$name-diff.png"
        failed=1
    else
        rm -f "$name-diff.png"
    fi
done
exit "$failed"
