#!/bin/bash
# Shared by the storm scripts (tests/reliability/*_storm.sh): an Xvfb server
# of their own (with the openbox window manager when a storm needs
# minimise, restore and maximise), the program in a window on it, window
# screenshots, and the program's end.
#
# Each storm sources this file after setting `how` (its name in messages),
# then calls start_display, start_program, ... and finally expect_exit.
set -u
: "${how:?set how before sourcing common.sh}"

title="Our Direct3D Program"
work=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
window=
shots=0
changes=0
previous_signature=

fail() {
    echo "FAIL ($how): $*" >&2
    if [ -s "$work/stderr" ]; then
        echo "--- the program's stderr (last 20 lines):" >&2
        tail -n 20 "$work/stderr" >&2
    fi
    exit 1
}

# shellcheck source=../x11.sh
. "$(dirname "${BASH_SOURCE[0]}")/../x11.sh"
trap x11_cleanup EXIT

# start_display plain|wm: Xvfb on a free display number, with a short key
# auto-repeat (a key held for a second repeats some 40 times); with "wm",
# openbox manages the windows (minimise, restore and maximise need a window
# manager: without one X has no such states).
start_display() {
    if ! command -v Xvfb >/dev/null; then
        echo "SKIP: Xvfb is not installed" >&2
        exit 77
    fi
    local tool
    for tool in xdotool xwininfo import identify; do
        command -v $tool >/dev/null || fail "$tool is not installed"
    done
    if [ "${1:-}" = wm ]; then
        for tool in openbox wmctrl; do
            command -v $tool >/dev/null || fail "$tool is not installed"
        done
    fi
    x11_start_display -ardelay 200 -arinterval 20
    local i
    if [ "${1:-}" = wm ]; then
        HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
        wm_pid=$!
        for i in $(seq 50); do
            wmctrl -m >/dev/null 2>&1 && return 0
            sleep 0.1
        done
        fail "openbox did not start: $(cat "$work/openbox.log")"
    fi
}

# start_program PROGRAM: runs it in the background and waits for its window.
start_program() {
    [ -x "$1" ] || fail "no program at $1"
    env --default-signal=INT "$1" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    x11_wait_for_window "$program_pid" 10
}

alive() {
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the storm"
}

# shot NAME: a screenshot of the window's client area (skipped while the
# window is not viewable: minimised). Counts how often the picture changed
# from one screenshot to the next.
shot() {
    alive
    xwininfo -id "$window" 2>/dev/null | grep -q "Map State: IsViewable" || return 0
    import -window "$window" "$work/$1.png" 2>/dev/null || return 0
    local signature
    signature=$(identify -format "%#" "$work/$1.png" 2>/dev/null) || return 0
    shots=$((shots + 1))
    if [ -n "$previous_signature" ] && [ "$signature" != "$previous_signature" ]; then
        changes=$((changes + 1))
    fi
    previous_signature=$signature
    if [ -n "${RELIABILITY_SCREENSHOT_DIR:-}" ]; then
        cp "$work/$1.png" "$RELIABILITY_SCREENSHOT_DIR/$how-$1.png"
    fi
}

# expect_drawing MIN_SHOTS: the program still draws: at least MIN_SHOTS
# screenshots were taken and each but a few differs from the one before (the
# rotor turns one degree a frame, so two screenshots a moment apart differ).
expect_drawing() {
    [ "$shots" -ge "$1" ] || fail "only $shots screenshots could be taken (expected $1)"
    [ "$changes" -ge $((shots - 1 - shots / 10)) ] ||
        fail "the picture changed only $changes times in $shots screenshots"
}

# Screenshots a moment apart, with the window shown, to see that it draws.
settle_and_watch() {
    local i
    for i in 1 2 3; do
        sleep 0.3
        shot "$1-$i"
    done
}

# expect_exit SECONDS: the program ends by itself within SECONDS with exit
# code 0 and no sanitizer report.
expect_exit() {
    local i
    for i in $(seq $(($1 * 10))); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program was still running ${1}s after the close"
    fi
    wait "$program_pid"
    local status=$?
    program_pid=
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    if grep -q "Sanitizer\|runtime error" "$work/stderr"; then
        fail "a sanitizer reported a fault"
    fi
}
