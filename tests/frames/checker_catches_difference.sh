#!/usr/bin/env bash
# The frame comparison must fail, and name the frame, when one digest of the
# reference differs from what the tree draws: the camera case with the
# fewest frames is checked against a copy of the reference in which one of
# its frames' digests has one hex digit changed.
#
#   checker_catches_difference.sh IDENTICAL_FRAMES CAPTURE DIGESTS REFERENCE
set -u
[ $# -eq 4 ] || { echo "usage: checker_catches_difference.sh IDENTICAL_FRAMES CAPTURE DIGESTS REFERENCE" >&2; exit 2; }
script=$1 capture=$2 digests=$3 reference=$4
tmp=$(mktemp -d "${TMPDIR:-/tmp}/checker_catches_difference.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT

# The case with the fewest frames, and its third frame.
read -r name frame < <(awk '$1 == "case" { names[$2] = 1 } $1 in names && $2 ~ /^[0-9]+$/ { n[$1]++; if (n[$1] == 3) third[$1] = $2 }
    END { best = ""; for (c in n) if (best == "" || n[c] < n[best]) best = c; print best, third[best] }' "$reference")
[ -n "$name" ] && [ -n "$frame" ] || { echo "no case with three frames in $reference" >&2; exit 1; }
# Its digest with the first hex digit changed.
awk -v name="$name" -v frame="$frame" '$1 == name && $2 == frame {
        d = substr($3, 1, 1); $3 = (d == "0" ? "1" : "0") substr($3, 2) } { print }' \
    "$reference" >"$tmp/reference.txt"
cmp -s "$reference" "$tmp/reference.txt" && { echo "the copy of the reference did not change" >&2; exit 1; }

out=$(cd "$tmp" && "$script" check "$capture" "$digests" "$tmp/reference.txt" "^$name\$")
status=$?
echo "$out"
fail=0
[ $status -eq 1 ] || { echo "FAIL: exit code $status, expected 1"; fail=1; }
grep -q "^first difference: case $name (keys [^)]*), frame $frame: expected" <<<"$out" ||
    { echo "FAIL: no line naming case $name, frame $frame"; fail=1; }
[ -f "$tmp/first-difference-$name-$frame.png" ] ||
    { echo "FAIL: the differing frame's picture was not kept"; fail=1; }
# Every other frame of the case is still identical.
total=$(awk -v name="$name" '$1 == name && $2 ~ /^[0-9]+$/' "$reference" | wc -l)
grep -q "^$((total - 1)) of $total frames identical" <<<"$out" ||
    { echo "FAIL: expected $((total - 1)) of $total frames identical"; fail=1; }
exit $fail
