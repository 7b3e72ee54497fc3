#!/usr/bin/env bash
# anemometer-inspect.exe replaying on Wine's Direct3D 9 against the stand-in:
# for each case, the Linux capture tool's trace is replayed by the Windows
# inspector (--device direct3d9), whose picture must equal the Windows
# capture tool's picture of that frame; then the Windows inspector's steps
# and the Linux inspector's steps of the same trace are compared by the
# Linux inspector's compare, whose count after the last draw must equal the
# whole frames' difference (the Linux capture against that replay, which is
# the Windows capture), and whose first differing
# draw must be the first whose two step pictures differ. Then the Windows
# inspector's own compare of the trace on both devices in one process: its
# stand-in must draw the Linux stand-in's picture, and its per-draw counts
# must be the folders', its difference picture of the first differing draw
# red where that draw's counts say. The per-draw counts are printed.
#
#   replay_real_device.sh PREFIX CAPTURE.exe INSPECT.exe LINUX_CAPTURE LINUX_INSPECT OUTDIR \
#       [--own-trace] CASE...
#
# Each CASE is NAME:FRAME:KEYS (session_case). With --own-trace, for a build
# whose trace rounds otherwise than the Linux one (the 32-bit build), the
# replay that must equal the Windows capture is of the Windows capture
# tool's own trace, and the whole frames compared are the Linux capture and
# the Windows replay of the Linux trace. Everything stays in OUTDIR/NAME/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

usage="usage: replay_real_device.sh PREFIX CAPTURE.exe INSPECT.exe LINUX_CAPTURE LINUX_INSPECT OUTDIR [--own-trace] CASE..."
[ $# -ge 7 ] || session_fail "$usage"
prefix=$1
capture_exe=$2
inspect_exe=$3
capture_linux=$4
inspect_linux=$5
out=$6
shift 6
own_trace=false
if [ "${1:-}" = "--own-trace" ]; then
    own_trace=true
    shift
fi
[ $# -ge 1 ] || session_fail "$usage"
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"
command -v compare >/dev/null || session_fail "compare (ImageMagick) is not installed"
mkdir -p "$out"
session_start "$prefix"

# Pixels that differ between two pictures (every channel exactly).
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

for case in "$@"; do
    session_case "$case"
    rm -rf "${out:?}/$name"
    mkdir -p "$out/$name/windows-steps" "$out/$name/linux-steps"
    cd "$out/$name"
    "$capture_linux" --frame "$frame" "${key_args[@]}" --out linux.png --trace linux.jsonl ||
        session_fail "$name: anemometer-capture (Linux) failed"
    session_wine 120 "$capture_exe" --frame "$frame" "${key_args[@]}" --out windows.png \
        --trace windows.jsonl || session_fail "$name: anemometer-capture.exe failed under Wine"
    session_wine 120 "$inspect_exe" replay linux.jsonl --device direct3d9 --out replayed.png ||
        session_fail "$name: anemometer-inspect.exe replay failed under Wine"
    replayed=replayed.png
    if $own_trace; then
        session_wine 120 "$inspect_exe" replay windows.jsonl --out replayed-own.png ||
            session_fail "$name: anemometer-inspect.exe replay of its own trace failed under Wine"
        replayed=replayed-own.png
    fi
    [ "$(differing $replayed windows.png)" = 0 ] ||
        session_fail "$name: the replay on Direct3D 9 ($replayed) differs from the Windows capture in $(differing $replayed windows.png) pixels"
    session_wine 300 "$inspect_exe" steps linux.jsonl --out 'windows-steps/draw%03d.png' >/dev/null ||
        session_fail "$name: anemometer-inspect.exe steps failed under Wine"
    "$inspect_linux" steps linux.jsonl --out 'linux-steps/draw%03d.png' >/dev/null ||
        session_fail "$name: anemometer-inspect steps failed"
    # compare exits 0 when the pictures are the same, 1 when they differ.
    status=0
    "$inspect_linux" compare linux-steps windows-steps --json >compare.json || status=$?
    [ "$status" -le 1 ] || session_fail "$name: anemometer-inspect compare failed (exit $status)"
    whole=$(differing linux.png replayed.png)
    read -r first last counts < <(python3 -c '
import json, sys
d = json.load(open("compare.json"))
first = d["firstDifferingDraw"]
print("none" if first is None else first, d["differingAfterLastDraw"], ",".join(map(str, d["draws"])))')
    [ "$last" = "$whole" ] ||
        session_fail "$name: compare counts $last pixels after the last draw, the whole frames differ in $whole"
    # The first draw whose two pictures differ, found picture by picture.
    seen=none
    for picture in linux-steps/draw*.png; do
        if [ "$(differing "$picture" "windows-steps/$(basename "$picture")")" != 0 ]; then
            seen=$(basename "$picture" .png)
            seen=$((10#${seen#draw}))
            break
        fi
    done
    [ "$first" = "$seen" ] ||
        session_fail "$name: compare names draw $first as the first that differs, the pictures say $seen"
    # One process, both devices: the Windows build's stand-in first draws
    # what the Linux one does.
    session_wine 120 "$inspect_exe" replay linux.jsonl --device standin --out standin.png ||
        session_fail "$name: anemometer-inspect.exe replay --device standin failed under Wine"
    [ "$(differing standin.png linux.png)" = 0 ] ||
        session_fail "$name: the Windows build's stand-in differs from the Linux capture in $(differing standin.png linux.png) pixels"
    draw=$([ "$first" = none ] && echo 0 || echo "$first")
    status=0
    session_wine 300 "$inspect_exe" compare linux.jsonl --draw "$draw" --out both.png --json \
        >both.json || status=$?
    [ "$status" -le 1 ] || session_fail "$name: anemometer-inspect.exe compare TRACE failed (exit $status)"
    expected_status=$([ "$first" = none ] && echo 0 || echo 1)
    [ "$status" = "$expected_status" ] ||
        session_fail "$name: compare TRACE exits $status, the pictures say $expected_status"
    python3 - "$draw" <<'CHECK' || session_fail "$name: compare TRACE disagrees with the folders"
import json, sys
both, folders = json.load(open("both.json")), json.load(open("compare.json"))
for field in ("draws", "firstDifferingDraw", "differingAfterLastDraw", "width", "height"):
    if both[field] != folders[field]:
        sys.exit(f"{field}: {both[field]} in one process, {folders[field]} from the folders")
if (both["first"], both["second"]) != ("direct3d9", "standin"):
    sys.exit(f"devices named {both['first']} and {both['second']}")
CHECK
    red=$(convert both.png -fill black +opaque red -fill white -opaque red -format '%[fx:int(mean*w*h+0.5)]' info:)
    expected_red=$(python3 -c 'import json,sys; print(json.load(open("both.json"))["draws"][int(sys.argv[1])])' "$draw")
    [ "$red" = "$expected_red" ] ||
        session_fail "$name: the difference picture of draw $draw has $red red pixels, its count is $expected_red"
    echo "$name (frame $frame, keys $keys): $replayed equals the Windows capture; first differing draw $first; after the last draw $last (the whole frames: $whole); per draw: $counts; compare TRACE in one process: the same, draw $draw's picture $red red pixels"
    cd - >/dev/null
done
