#!/usr/bin/env bash
# The trace of a frame through the real Direct3D 9 against the stand-in's:
# anemometer-capture.exe --trace under Wine (the recording device over
# Wine's device) and the Linux anemometer-capture --trace, for the same frame
# and keys, must be equal line for line: the same calls, arguments, state,
# matrices, vertices and part names.
#
#   same_trace.sh PREFIX CAPTURE.exe LINUX_CAPTURE OUTDIR [--may-differ FIELD,...] CASE...
#
# Each CASE is NAME:FRAME:KEYS, KEYS the capture tool's key list or "-" for
# none. --may-differ names the fields (a call's "matrix" or "vertices", a
# State field) allowed to differ, and only by rounding (each number within
# 1e-6 of the other, relative to the larger and at least 1), for a build
# whose arithmetic rounds otherwise; every line must still be the same call
# with the same fields, and every other field the same. With EXPECT_D3DX
# (session.sh), the .exe must also say where its D3DX functions came from. The traces stay in OUTDIR as NAME-windows.jsonl and
# NAME-linux.jsonl.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

usage="usage: same_trace.sh PREFIX CAPTURE.exe LINUX_CAPTURE OUTDIR [--may-differ FIELD,...] CASE..."
[ $# -ge 5 ] || session_fail "$usage"
prefix=$1
capture_exe=$2
capture_linux=$3
out=$4
shift 4
may_differ=""
if [ "$1" = "--may-differ" ]; then
    may_differ=$2
    shift 2
fi
[ $# -ge 1 ] || session_fail "$usage"
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"

mkdir -p "$out"
cd "$out"
session_start "$prefix"

failed=0
for case in "$@"; do
    session_case "$case"
    rm -f "$name-windows.jsonl" "$name-linux.jsonl"
    session_wine 120 "$capture_exe" --frame "$frame" "${key_args[@]}" --out "$name-windows.png" \
        --trace "$name-windows.jsonl" 2>"$SESSION_DIR/capture.log" ||
        session_fail "$name: anemometer-capture.exe --trace failed under Wine: $(cat "$SESSION_DIR/capture.log")"
    session_check_d3dx "$SESSION_DIR/capture.log"
    "$capture_linux" --frame "$frame" "${key_args[@]}" --out "$name-linux.png" \
        --trace "$name-linux.jsonl" || session_fail "$name: anemometer-capture --trace failed"
    lines=$(wc -l <"$name-linux.jsonl")
    [ "$lines" -gt 100 ] || session_fail "$name: the Linux trace has only $lines lines"
    grep -q '"call":"BeginEvent".*"name":"cup 1"' "$name-windows.jsonl" ||
        session_fail "$name: the Windows trace holds no part names"
    if cmp -s "$name-windows.jsonl" "$name-linux.jsonl"; then
        echo "$name (frame $frame, keys $keys): $lines lines, the same"
        continue
    fi
    # Where they differ: each differing line's call and fields, then
    # whether only the fields allowed to differ do.
    report=$(python3 - "$name-windows.jsonl" "$name-linux.jsonl" "$may_differ" <<'PY'
import json, sys
windows = open(sys.argv[1]).read().splitlines()
linux = open(sys.argv[2]).read().splitlines()
allowed = set(f for f in sys.argv[3].split(",") if f)
if len(windows) != len(linux):
    print(f"{len(windows)} lines against {len(linux)}: not the same calls")
    sys.exit(1)

# The largest difference of two values of the same shape, relative to the
# numbers' size (at least 1); None when the shapes or any string differ.
def apart(a, b):
    if isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        gaps = [apart(x, y) for x, y in zip(a, b)]
        return None if None in gaps else max(gaps, default=0.0)
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) / max(1.0, abs(a), abs(b))
    return 0.0 if a == b else None

bad, fields = 0, {}
for number, (w, l) in enumerate(zip(windows, linux), 1):
    if w == l:
        continue
    a, b = json.loads(w), json.loads(l)
    if a["call"] != b["call"] or a.keys() != b.keys():
        print(f"line {number}: {a['call']} against {b['call']}: not the same call")
        sys.exit(1)
    for key in a:
        if a[key] == b[key]:
            continue
        gap = apart(a[key], b[key])
        seen = fields.setdefault(f"{a['call']}.{key}", [number, 0, 0.0])
        seen[1] += 1
        seen[2] = max(seen[2], gap if gap is not None else float("inf"))
        if key not in allowed or gap is None or gap > 1e-6:
            bad += 1
            if bad <= 3:
                print(f"line {number}: {a['call']} field {key} differs beyond rounding")
for field, (first, count, gap) in sorted(fields.items()):
    print(f"{field} differs on {count} lines (first {first}) by up to {gap:.2g} relative")
sys.exit(1 if bad else 0)
PY
) && status=0 || status=$?
    echo "$name (frame $frame, keys $keys): $lines lines; $report" | tr '\n' ';'
    echo
    [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
