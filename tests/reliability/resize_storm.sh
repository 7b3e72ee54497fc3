#!/bin/bash
# A storm of 200 window changes under a window manager (openbox): resizes to
# sizes from 1 x 1 to the whole 1280 x 1024 screen, and every 20 changes a
# minimise with its restore and a maximise with its restore. Screenshots
# between the changes must keep changing (the rotor turns); then maximised,
# minimised and restored, the picture must keep the window's aspect; at the
# end a close request (the close box) must end the program with exit code 0.
#
#   resize_storm.sh PROGRAM
how=resize-storm
# shellcheck source=tests/reliability/common.sh
source "$(dirname "$0")/common.sh"

program=$1
start_display wm
start_program "$program"
settle_and_watch start

sizes=(1x1 2x2 784x561 1280x1024 100x700 1200x50 333x333 8x8 640x480 1x900 900x1 50x50 1024x768
    799x599 3x200 1280x1 17x1023)
minimised=0
maximised=0
for i in $(seq 0 199); do
    alive
    case $((i % 20)) in
    7)
        xdotool windowminimize "$window" || fail "xdotool windowminimize"
        sleep 0.1
        wmctrl -i -a "$window" || fail "wmctrl cannot restore the window"
        minimised=$((minimised + 1))
        ;;
    14)
        wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz || fail "wmctrl cannot maximise"
        sleep 0.1
        shot "maximised-$i"
        wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz ||
            fail "wmctrl cannot restore from maximised"
        maximised=$((maximised + 1))
        ;;
    *)
        size=${sizes[$((i % ${#sizes[@]}))]}
        xdotool windowsize "$window" "${size%x*}" "${size#*x}" || fail "xdotool windowsize $size"
        ;;
    esac
    sleep 0.02
    if [ $((i % 10)) -eq 9 ]; then
        shot "change-$i"
    fi
done

# Maximised, minimised and brought back (it comes back maximised): the
# picture keeps the window's aspect. The model's lit extent, width over
# height, is 1.26 to 1.66 at any rotor angle when the projection's aspect is
# the window's; with the 1200 x 300 one's it would be a third of that.
xdotool windowsize "$window" 1200 300 || fail "xdotool windowsize 1200 300"
sleep 0.3
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz || fail "wmctrl cannot maximise"
sleep 0.3
xdotool windowminimize --sync "$window" || fail "xdotool windowminimize"
wmctrl -i -a "$window" || fail "wmctrl cannot restore the window"
sleep 1
alive
import -window "$window" "$work/aspect.png" || fail "no screenshot after the restore"
extent=$(convert "$work/aspect.png" -trim -format "%w %h %[fx:w/h]" info:) ||
    fail "cannot measure the picture"
[ -n "${RELIABILITY_SCREENSHOT_DIR:-}" ] && cp "$work/aspect.png" "$RELIABILITY_SCREENSHOT_DIR/$how-aspect.png"
awk -v r="${extent##* }" 'BEGIN { exit !(r >= 1.15 && r <= 1.8) }' ||
    fail "after maximise, minimise and restore the model's extent is ${extent% *} (width / height ${extent##* }), not 1.26 to 1.66: the projection keeps another aspect"
wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz ||
    fail "wmctrl cannot restore from maximised"

xdotool windowsize "$window" 784 561 || fail "xdotool windowsize 784 561"
wmctrl -i -a "$window" || fail "wmctrl cannot show the window"
settle_and_watch end
expect_drawing 15

wmctrl -i -c "$window" || fail "wmctrl cannot ask the window to close"
expect_exit 15
echo "PASS ($how): 200 changes ($minimised minimise/restore, $maximised maximise/restore)," \
    "$shots screenshots, $changes changes, aspect after restore ${extent##* }, exit code 0"
