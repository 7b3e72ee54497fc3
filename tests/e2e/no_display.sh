#!/bin/bash
# Runs the program with no display at all: it must end by itself with a
# non-zero exit code (not a signal) and say on stderr why.
#
#   no_display.sh PROGRAM
set -u

program=$1
limit_seconds=20

fail() {
    echo "FAIL (no display): $*" >&2
    exit 1
}
[ -x "$program" ] || fail "no program at $program"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An empty runtime directory too, so that no Wayland compositor is found by
# its default socket name.
mkdir "$work/runtime"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/runtime" \
    timeout -s KILL "$limit_seconds" "$program" >"$work/stdout" 2>"$work/stderr"
status=$?
errors=$(cat "$work/stderr")

[ "$status" -ne 137 ] || fail "still running after ${limit_seconds}s"
[ "$status" -lt 128 ] || fail "ended by signal $((status - 128)); stderr: $errors"
[ "$status" -ne 0 ] || fail "exit code 0 without a display"
grep -q "CreateWindowExW: cannot start SDL video: " "$work/stderr" ||
    fail "no reason from CreateWindowExW on stderr: $errors"
echo "PASS (no display): exit code $status"
echo "$errors"
