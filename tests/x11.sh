#!/bin/bash
# Shared by the scripts that run the program in a window on an X server of
# their own (tests/e2e/window.sh, tests/reliability/common.sh). The caller
# sets `work` (a scratch directory) and `title`, and defines `fail MESSAGE`.
#
#   x11_start_display XVFB_OPTION...   Xvfb on a free display number (it
#                                      writes the number to fd 3), DISPLAY
#                                      pointed at it; sets xvfb_pid
#   x11_cleanup                        at exit: the program (program_pid)
#                                      killed if still running, the window
#                                      manager (wm_pid) and Xvfb ended,
#                                      `work` removed
#   x11_wait_for_window PID SECONDS    the first window titled $title that X
#                                      shows (mapped and viewable); sets
#                                      window, or fails when PID ends first

x11_start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset "$@" 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    local i number
    for i in $(seq 50); do
        grep -q . "$work/display" 2>/dev/null && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    number=$(head -n 1 "$work/display")
    [ -n "$number" ] || fail "Xvfb gave no display number"
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
    # Clients started next must find the server taking connections: wait
    # until one is served (on a loaded machine that can lag the number).
    for i in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended at start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    fail "Xvfb on $DISPLAY took no connection within 10 s: $(cat "$work/xvfb.log")"
}

x11_wait_for_window() {
    local pid=$1 seconds=$2 i candidate
    window=
    for i in $(seq $((seconds * 10))); do
        for candidate in $(xdotool search --name "^$title\$" 2>/dev/null); do
            if xwininfo -id "$candidate" 2>/dev/null | grep -q "Map State: IsViewable"; then
                window=$candidate
                return 0
            fi
        done
        kill -0 "$pid" 2>/dev/null ||
            fail "the program ended before its window came: $(cat "$work/stderr")"
        sleep 0.1
    done
    fail "no window titled \"$title\" shown within ${seconds}s"
}

x11_cleanup() {
    if [ -n "${program_pid:-}" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill -KILL "$program_pid" 2>/dev/null
    fi
    local pid
    for pid in ${wm_pid:-} ${xvfb_pid:-}; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
