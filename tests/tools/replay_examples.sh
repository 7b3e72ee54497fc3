#!/usr/bin/env bash
# A shipped inspector as its user meets it: the manual page's examples, and
# bad traces refused as the build tree's inspector refuses them.
#
#   replay_examples.sh WORK CAPTURE INSPECT [RUNNER...]
#
# CAPTURE and INSPECT are the programs to run (through RUNNER, e.g. a Wine
# wrapper, when given); WORK a folder of this run's files. The examples:
# frame 15 in wireframe captured with its trace, replayed to the capture's
# own picture (the same bytes once decoded), its steps written one picture a
# draw with the last equal to the replay, a pixel's history that ends in the
# replayed pixel; compare of the trace on both devices where the build has
# both (the Windows build: exit 0 or 1, a count for every draw), refused
# with exit code 2 and one line where it has one. The bad traces, each
# refused with exit code 2, one line on stderr naming the trace's line and
# field, and no output file.
set -u

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ $# -ge 3 ] || fail "usage: replay_examples.sh WORK CAPTURE INSPECT [RUNNER...]"
work=$1
capture=$2
inspect=$3
shift 3
runner=("$@")
command -v compare >/dev/null || fail "compare (ImageMagick) is not installed"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || fail "cannot enter $work"

run() { "${runner[@]}" "$@"; }
# The same pixels, whatever the two PNG encoders made of them.
same_picture() {
    local diff
    diff=$(compare -metric AE "$1" "$2" null: 2>&1) || fail "$1 and $2 differ in $diff pixels"
}

run "$capture" --frame 15 --keys F2 --trace f15.jsonl --out f15.png ||
    fail "the capture tool's trace: exit code $?"
[ -s f15.jsonl ] || fail "no trace written"
run "$inspect" replay f15.jsonl --out replayed.png || fail "replay: exit code $?"
same_picture f15.png replayed.png
run "$inspect" steps f15.jsonl --out 'draw%03d.png' >steps.txt || fail "steps: exit code $?"
draws=$(ls draw*.png | wc -l)
[ "$draws" -gt 1 ] || fail "steps wrote $draws pictures"
same_picture "$(ls draw*.png | tail -n 1)" replayed.png
grep -q "cup" steps.txt || fail "steps names no cup: $(head -n 3 steps.txt)"
run "$inspect" pixel f15.jsonl 400 300 --json >pixel.json || fail "pixel: exit code $?"
final=$(sed -n 's/.*"final": *"\(0x[0-9a-fA-F]*\)".*/\1/p' pixel.json | tr 'A-F' 'a-f')
want=$(convert replayed.png -format '0xff%[hex:p{400,300}]' info: | tr 'A-F' 'a-f')
[ -n "$final" ] || fail "the pixel's history has no final value: $(head -c 300 pixel.json)"
[ "${final: -6}" = "${want: -6}" ] || fail "pixel 400, 300 ends in $final, the replay shows $want"

run "$inspect" compare f15.jsonl --json >compare.json 2>compare.err
status=$?
if grep -q "needs Direct3D 9" compare.err; then
    [ $status -eq 2 ] || fail "compare TRACE refused with exit code $status, expected 2"
    [ "$(wc -l <compare.err)" -eq 1 ] || fail "compare TRACE: stderr is not one line: $(cat compare.err)"
    compared="refused here (one device)"
else
    [ $status -le 1 ] || fail "compare TRACE: exit code $status: $(cat compare.err)"
    counted=$(python3 -c 'import json; print(len(json.load(open("compare.json"))["draws"]))') ||
        fail "compare TRACE --json: $(head -c 300 compare.json)"
    [ "$counted" = "$draws" ] || fail "compare TRACE counts $counted draws, steps wrote $draws"
    compared="on both devices, $counted draws, exit $status"
fi

# Bad traces: the trace's lines with one replaced (LINE TEXT; MESSAGE), one
# case a line of the table, each refused before anything is written.
draw=$(grep -n '^{"call":"DrawPrimitive"' f15.jsonl | head -n 1 | cut -d: -f1)
while IFS='|' read -r name line text message; do
    awk -v n="$line" -v t="$text" 'NR == n { print t; next } { print }' f15.jsonl >bad.jsonl
    rm -f never.png
    run "$inspect" replay bad.jsonl --out never.png >/dev/null 2>bad.err
    status=$?
    [ $status -eq 2 ] || fail "$name: exit code $status, expected 2"
    [ ! -e never.png ] || fail "$name: never.png was written"
    [ "$(wc -l <bad.err)" -eq 1 ] || fail "$name: stderr is not one line: $(cat bad.err)"
    grep -qF -- "bad.jsonl:$line: $message" bad.err || fail "$name: stderr says $(cat bad.err)"
done <<LIST
not JSON|2|{"call"|not a JSON object
an unknown call|2|{"call":"Lock","args":[]}|field "call": unknown call "Lock"
a missing field|1|{"call":"State","args":[],"width":800}|field "height": missing
a huge count|$draw|{"call":"DrawPrimitive","args":[4,0,99999999],"vertices":[]}|field "args[2] (primitiveCount)": more than 1000000 primitives
LIST
echo "PASS: replay equals the capture, $draws steps, pixel 400, 300 is $final; compare TRACE $compared; 4 bad traces refused"
