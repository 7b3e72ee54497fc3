#!/usr/bin/env bash
# anemometer.exe under Wine, driven as a user would drive it: its window
# appears with the title "Our Direct3D Program", shows the model, switches to
# wireframe on F2 and back on F1, and on Alt+F4 (or a close request sent as
# the close box's request) exits with code 0.
#
#   window.sh PREFIX anemometer.exe OUTDIR alt-f4
#   window.sh PREFIX anemometer.exe OUTDIR close-request CLOSE_REQUEST_HELPER
#
# CLOSE_REQUEST_HELPER sends the window a WM_PROTOCOLS / WM_DELETE_WINDOW
# client message, as a window manager does for the close box; Wine turns it
# into WM_SYSCOMMAND SC_CLOSE and the default handling into WM_CLOSE.
#
# Screenshots stay in OUTDIR as window-<method>-{solid,wireframe,solid-again}.png.
# With EXPECT_D3DX (session.sh), the program must also say where its D3DX
# functions came from.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

usage="usage: window.sh PREFIX anemometer.exe OUTDIR alt-f4 | close-request CLOSE_REQUEST_HELPER"
[ $# -ge 4 ] || session_fail "$usage"
prefix=$1
exe=$2
out=$3
method=$4
helper=${5:-}
case "$method" in
alt-f4) [ $# -eq 4 ] || session_fail "$usage" ;;
close-request)
    [ $# -eq 5 ] || session_fail "$usage"
    [ -x "$helper" ] || session_fail "no close-request helper at $helper"
    ;;
*) session_fail "unknown close method '$method' (alt-f4 or close-request)" ;;
esac
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"
for tool in xdotool import convert; do
    command -v "$tool" >/dev/null 2>&1 || session_fail "$tool not found"
done
mkdir -p "$out"
shot_base="$out/window-$method"

session_start "$prefix"
session_wine 120 "$exe" >"$SESSION_DIR/program.log" 2>&1 &
program=$!

# Two figures of a screenshot: the share of its pixels that are not black
# (l), and the share of those whose four neighbours are lit too (f, for
# filled): about 0.95 for the solid model, about 0.5 for its wireframe, at
# any rotor angle.
picture_figures() {
    local mask="$SESSION_DIR/mask.png" lit interior
    convert "$1" -separate -evaluate-sequence max -threshold 4% "$mask"
    lit=$(convert "$mask" -format '%[fx:mean]' info:)
    interior=$(convert "$mask" -morphology Erode Diamond:1 -format '%[fx:mean]' info:)
    awk -v l="$lit" -v i="$interior" 'BEGIN { printf "%.4f %.4f\n", l, (l > 0 ? i / l : 0) }'
}

# Takes screenshots into FILE until its figures l and f satisfy the awk
# condition CONDITION, for at most SECONDS; prints the last figures.
wait_for_picture() {
    local file=$1 condition=$2 seconds=$3 figures
    local deadline=$((SECONDS + seconds))
    while :; do
        import -window "$window" "$file" || session_fail "screenshot of window $window failed"
        figures=$(picture_figures "$file")
        if echo "$figures" | awk "{ l = \$1; f = \$2; exit !($condition) }"; then
            echo "lit share $(echo "$figures" | cut -d' ' -f1), filled $(echo "$figures" | cut -d' ' -f2)"
            return 0
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "lit share $(echo "$figures" | cut -d' ' -f1), filled $(echo "$figures" | cut -d' ' -f2)"
            return 1
        fi
        sleep 0.5
    done
}

# Wine's own short-lived windows can vanish while xdotool looks at them
# (BadWindow ends xdotool): look again until the deadline.
window=""
deadline=$((SECONDS + 60))
while [ -z "$window" ] && [ "$SECONDS" -lt "$deadline" ]; do
    window=$(timeout $((deadline - SECONDS)) xdotool search --sync --onlyvisible \
        --name '^Our Direct3D Program$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] || sleep 0.2
done
[ -n "$window" ] || session_fail "no window titled 'Our Direct3D Program' within 60 s"
echo "window $window: $(xdotool getwindowname "$window")"

# The solid model covers about a tenth of the window.
solid=$(wait_for_picture "$shot_base-solid.png" "l > 0.04 && f > 0.85" 30) ||
    session_fail "the window shows no solid model within 30 s: $solid"
echo "solid: $solid"

# Keys go to the focused window, as a user's would.
xdotool windowfocus --sync "$window"
xdotool key F2
wire=$(wait_for_picture "$shot_base-wireframe.png" "l > 0.01 && f < 0.7" 15) ||
    session_fail "F2 did not switch to wireframe: $wire"
echo "after F2: $wire"

xdotool key F1
again=$(wait_for_picture "$shot_base-solid-again.png" "l > 0.04 && f > 0.85" 15) ||
    session_fail "F1 did not switch back to solid: $again"
echo "after F1: $again"

if [ "$method" = alt-f4 ]; then
    xdotool key alt+F4
else
    "$helper" "$window" || session_fail "the close request was not sent"
fi

status=0
wait "$program" || status=$?
[ "$status" -ne 124 ] || session_fail "the program did not exit after $method"
[ "$status" -eq 0 ] || { cat "$SESSION_DIR/program.log" >&2; session_fail "exit code $status after $method, not 0"; }
echo "exit code 0 after $method"
session_check_d3dx "$SESSION_DIR/program.log"
