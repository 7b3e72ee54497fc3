#!/bin/bash
# Runs the program in a window on its own Xvfb server, finds the window by its
# title, checks its client size on a screenshot, closes it one way and checks
# that the program ends by itself within the time limit with exit code 0.
#
#   window.sh PROGRAM alt-f4|close-request|interrupt [CLOSE_REQUEST_HELPER]
#
#   alt-f4         Alt+F4 typed into the window (xdotool, through XTEST)
#   close-request  WM_DELETE_WINDOW sent to the window, as by its close box
#   interrupt      SIGINT to the program, as Ctrl+C in its terminal
#
# Exit 77 (skipped) when Xvfb is not installed.
set -u

program=$1
how=$2
helper=${3:-}
title="Our Direct3D Program"
client_size="784x561"
wait_seconds=10

fail() {
    echo "FAIL ($how): $*" >&2
    exit 1
}

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed" >&2
    exit 77
fi
for tool in xdotool xwininfo import convert; do
    command -v $tool >/dev/null || fail "$tool is not installed"
done
[ -x "$program" ] || fail "no program at $program"

work=$(mktemp -d)
xvfb_pid=
program_pid=
# shellcheck source=../x11.sh
. "$(dirname "$0")/../x11.sh"
trap x11_cleanup EXIT

# A white root, so that the window stands out on the screenshot.
x11_start_display -wr

# A background job of a script starts with SIGINT ignored; give the program
# the default action back, as it has when started from a terminal.
env --default-signal=INT "$program" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!

x11_wait_for_window "$program_pid" "$wait_seconds"

# The window's client size, from X and from the screenshot: the box of what is
# not the white root (a white border added first, so that -trim takes white).
size=$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "$client_size" ] || fail "window is \"$size\", expected $client_size"
# Screenshots until the window's first frames show (a loaded machine, or a
# sanitizer build, can take seconds to draw them), within the time limit.
box=
for _ in $(seq $((wait_seconds * 2))); do
    sleep 0.5
    import -window root "$work/screen.png" || fail "no screenshot"
    box=$(convert "$work/screen.png" -bordercolor white -border 1 -trim -format "%wx%h" info: 2>/dev/null)
    [ "$box" = "$client_size" ] && break
done
[ "$box" = "$client_size" ] || fail "screenshot shows a window of ${box:-nothing}, expected $client_size"
if [ -n "${E2E_SCREENSHOT_DIR:-}" ]; then
    cp "$work/screen.png" "$E2E_SCREENSHOT_DIR/e2e-$how.png"
fi

case $how in
alt-f4)
    xdotool windowfocus --sync "$window" || fail "cannot focus the window"
    xdotool key --clearmodifiers alt+F4 || fail "xdotool cannot type Alt+F4"
    ;;
close-request)
    [ -x "$helper" ] || fail "no close-request helper at $helper"
    "$helper" "$window" || fail "the close request was not sent"
    ;;
interrupt)
    kill -INT "$program_pid" || fail "cannot send SIGINT"
    ;;
*)
    fail "unknown way to close: $how"
    ;;
esac

for _ in $(seq $((wait_seconds * 10))); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "the program was still running ${wait_seconds}s after the close"
fi
wait "$program_pid"
status=$?
program_pid=
if [ "$status" -ne 0 ]; then
    fail "exit code $status, expected 0; stderr: $(cat "$work/stderr")"
fi
echo "PASS ($how): window $size, screenshot $box, exit code 0"
