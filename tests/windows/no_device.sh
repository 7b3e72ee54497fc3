#!/usr/bin/env bash
# anemometer-inspect.exe where Direct3D 9 cannot make a device: Wine's
# Direct3D set to its renderer without 3D (no3d) for this run, in the
# prefix's registry, and set back at the end. Each command that replays
# must say so in one line on stderr and exit with its code for it (1; diff
# and compare 2, as their 1 says the replays differ), leaving no output
# file. The stand-in's device, which needs no Direct3D 9, still replays.
#
#   no_device.sh PREFIX INSPECT.exe LINUX_CAPTURE OUTDIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

[ $# -eq 4 ] || session_fail "usage: no_device.sh PREFIX INSPECT.exe LINUX_CAPTURE OUTDIR"
prefix=$1
inspect_exe=$2
capture_linux=$3
out=$4
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"
rm -rf "$out"
mkdir -p "$out"
cd "$out"
"$capture_linux" --frame 15 --trace frame.jsonl --out frame.png || session_fail "anemometer-capture failed"

key='HKCU\Software\Wine\Direct3D'
session_start "$prefix"
finish() {
    session_wine 60 reg delete "$key" /v renderer /f >/dev/null 2>&1 || true
    session_stop
}
trap finish EXIT
session_wine 60 reg add "$key" /v renderer /d no3d /f >/dev/null 2>&1 ||
    session_fail "could not set Wine's Direct3D renderer to no3d"

while read -r name expected args; do
    rm -f never*.png
    status=0
    # shellcheck disable=SC2086
    session_wine 120 "$inspect_exe" $args >stdout.txt 2>stderr.txt || status=$?
    [ "$status" -eq "$expected" ] ||
        session_fail "$name: exit code $status, expected $expected; stderr: $(cat stderr.txt)"
    [ "$(wc -l <stderr.txt)" -eq 1 ] || session_fail "$name: stderr is not one line: $(cat stderr.txt)"
    grep -q "^anemometer-inspect: Direct3D 9 could not create a device" stderr.txt ||
        session_fail "$name: stderr says $(cat stderr.txt)"
    ! ls never*.png >/dev/null 2>&1 || session_fail "$name: wrote $(ls never*.png)"
    echo "$name: exit code $status, $(cat stderr.txt)"
done <<'LIST'
replay 1 replay frame.jsonl --out never.png
steps 1 steps frame.jsonl --out never%03d.png
pixel 1 pixel frame.jsonl 400 300
diff 2 diff frame.jsonl frame.jsonl --out never.png
compare 2 compare frame.jsonl --draw 0 --out never.png
LIST
session_wine 120 "$inspect_exe" replay frame.jsonl --device standin --out standin.png ||
    session_fail "replay --device standin without Direct3D 9: exit code $?"
[ "$(compare -metric AE standin.png frame.png null: 2>&1 || true)" = 0 ] ||
    session_fail "replay --device standin without Direct3D 9 differs from the capture"
echo "replay --device standin: the capture's picture without Direct3D 9"
