#!/usr/bin/env bash
# The program's frames, pixel for pixel, against a committed reference of
# per-frame digests (SHA-256 of each frame's decoded RGB pixels).
#
#   identical_frames.sh record CAPTURE DIGESTS OUT ORIGIN
#       runs every case of the table below with the capture tool CAPTURE and
#       writes their digests to OUT; ORIGIN (one line: the commit and how to
#       make the file again) is written at its top
#   identical_frames.sh check CAPTURE DIGESTS REFERENCE [CASE_REGEX]
#       runs the cases REFERENCE names (those whose names match CASE_REGEX,
#       all without it) with CAPTURE and compares every frame; on a
#       difference says which case, keys and frame differ first and keeps
#       that frame's picture in the current folder
#
# DIGESTS is the frame_digests program. Each case is one capture run of a
# whole sequence (--frames FIRST:LAST:STEP), not one process a frame.
# Exit codes: 0 all identical (or recorded), 1 a frame differs or is
# missing, 2 bad arguments or a tool that failed.
set -u

# name | keys before the first frame (- for none) | frames FIRST:LAST:STEP
# The four render modes over every rotor angle; over every 30th angle: the
# camera keys alone, moves that push the model against the near plane or past
# the window's edges in every mode, the model far away (triangles of a pixel
# or less), the depth test off and the cull key.
CASES='
flat | - | 0:359:1
gouraud | F5 | 0:359:1
wireframe | F2 | 0:359:1
wireframe-gouraud | F2,F5 | 0:359:1
pgup | PGUP*10 | 0:359:30
pgdn | PGDN*10 | 0:359:30
left | LEFT*10 | 0:359:30
right | RIGHT*10 | 0:359:30
up | UP*10 | 0:359:30
down | DOWN*10 | 0:359:30
near-flat | PGUP*27,UP*3 | 0:359:30
near-gouraud | PGUP*27,UP*3,F5 | 0:359:30
near-wireframe | PGUP*27,UP*3,F2 | 0:359:30
near-wireframe-gouraud | PGUP*27,UP*3,F2,F5 | 0:359:30
edges-flat | LEFT*14,DOWN*12,PGUP*8 | 0:359:30
edges-gouraud | RIGHT*14,UP*12,PGUP*16,F5 | 0:359:30
edges-wireframe | LEFT*14,DOWN*12,PGUP*8,F2 | 0:359:30
edges-wireframe-gouraud | RIGHT*14,UP*12,PGUP*16,F2,F5 | 0:359:30
far-flat | PGDN*40 | 0:359:30
far-wireframe-gouraud | PGDN*40,F2,F5 | 0:359:30
depth-off | F7 | 0:359:30
cull-depth-off-gouraud | F3,F7,F5 | 0:359:30
'

usage() {
    echo "usage: identical_frames.sh record CAPTURE DIGESTS OUT ORIGIN" >&2
    echo "       identical_frames.sh check CAPTURE DIGESTS REFERENCE [CASE_REGEX]" >&2
    exit 2
}

[ $# -ge 4 ] || usage
action=$1
capture=$2
digests=$3
file=$4
for tool in "$capture" "$digests"; do
    [ -x "$tool" ] || { echo "identical_frames.sh: $tool is not an executable" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/identical_frames.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

# Writes "FRAME HEX" lines for one case to stdout: the capture tool draws the
# sequence once, frame_digests reads its pictures.
digests_of() { # name keys frames
    local name=$1 keys=$2 frames=$3
    local dir="$work/$name"
    mkdir -p "$dir" || return 2
    local args=(--frames "$frames" --out "$dir/%09d.png")
    [ "$keys" = - ] || args+=(--keys "$keys")
    if ! SDL_VIDEODRIVER=dummy "$capture" "${args[@]}" </dev/null >"$work/capture.log" 2>&1; then
        echo "identical_frames.sh: $capture ${args[*]} failed:" >&2
        cat "$work/capture.log" >&2
        return 2
    fi
    local out
    out=$("$digests" "$dir"/*.png) || return 2
    # "HEX 800x600 DIR/000000123.png" -> "123 HEX"
    awk '{ n = $3; sub(/.*\//, "", n); sub(/\.png$/, "", n); print n + 0, $1 }' <<<"$out"
}

case $action in
record)
    [ $# -eq 5 ] || usage
    origin=$5
    tmp="$file.partial"
    {
        echo "# Per-frame SHA-256 of the decoded 800x600 RGB pixels of anemometer-capture's frames"
        echo "# (tests/frames/identical_frames.sh)."
        echo "# $origin"
        echo "# case NAME KEYS FIRST:LAST:STEP, then one line a frame: NAME FRAME SHA256"
    } >"$tmp" || exit 2
    while IFS='|' read -r name keys frames; do
        name=${name// /} keys=${keys// /} frames=${frames// /}
        [ -n "$name" ] || continue
        echo "recording $name (keys $keys, frames $frames)" >&2
        lines=$(digests_of "$name" "$keys" "$frames") || { rm -f "$tmp"; exit 2; }
        echo "case $name $keys $frames" >>"$tmp"
        awk -v name="$name" '{ print name, $1, $2 }' <<<"$lines" >>"$tmp"
        rm -rf "${work:?}/$name"
    done <<<"$CASES"
    mv "$tmp" "$file" || exit 2
    echo "wrote $file" >&2
    ;;
check)
    [ $# -le 5 ] || usage
    pattern=${5:-.}
    [ -r "$file" ] || { echo "identical_frames.sh: cannot read $file" >&2; exit 2; }
    total=0
    same=0
    first=""
    ran=0
    while read -r tag name keys frames; do
        [ "$tag" = case ] || continue
        [[ $name =~ $pattern ]] || continue
        ran=$((ran + 1))
        lines=$(digests_of "$name" "$keys" "$frames") || exit 2
        declare -A drawn=()
        while read -r frame hex; do
            drawn[$frame]=$hex
        done <<<"$lines"
        expected=$(awk -v name="$name" '$1 == name && $2 ~ /^[0-9]+$/ { print $2, $3 }' "$file")
        # Every expected frame against what this tree drew; a frame the
        # capture did not write counts as different.
        while read -r frame want; do
            total=$((total + 1))
            got=${drawn[$frame]:-}
            if [ "$got" = "$want" ]; then
                same=$((same + 1))
            elif [ -z "$first" ]; then
                first="case $name (keys $keys), frame $frame: expected $want, drew ${got:-nothing}"
                picture=$(printf '%s/%s/%09d.png' "$work" "$name" "$frame")
                if [ -f "$picture" ]; then
                    kept="first-difference-$name-$frame.png"
                    cp "$picture" "$kept" && first="$first (picture: $PWD/$kept)"
                fi
            fi
        done <<<"$expected"
        rm -rf "${work:?}/$name"
    done <"$file"
    if [ "$ran" -eq 0 ]; then
        echo "identical_frames.sh: no case of $file matches '$pattern'" >&2
        exit 2
    fi
    echo "$same of $total frames identical to $(sed -n 3p "$file" | sed 's/^# //')"
    if [ "$same" -ne "$total" ]; then
        echo "first difference: $first"
        exit 1
    fi
    ;;
*)
    usage
    ;;
esac
