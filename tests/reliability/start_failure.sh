#!/bin/bash
# The program started with no display at all (no DISPLAY, no WAYLAND_DISPLAY,
# no SDL_VIDEODRIVER, an empty runtime directory, and again with no runtime
# directory at all): it must end at once by itself with a non-zero exit code
# (not a signal, not a sanitizer's) and exactly one line on stderr: the
# program's own, carrying the stand-in's reason (the call that failed and
# what SDL said). No cascade of errors from calls made on a window that does
# not exist, no warnings from libraries, nothing on stdout.
#
#   start_failure.sh PROGRAM
set -u

program=$1
fail() {
    echo "FAIL (start failure): $*" >&2
    exit 1
}
[ -x "$program" ] || fail "no program at $program"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/runtime"

for runtime in "$work/runtime" ""; do
    if [ -n "$runtime" ]; then
        env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$runtime" \
            timeout -s KILL 20 "$program" >"$work/stdout" 2>"$work/stderr"
    else
        env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
            timeout -s KILL 20 "$program" >"$work/stdout" 2>"$work/stderr"
    fi
    status=$?
    errors=$(cat "$work/stderr")
    how="XDG_RUNTIME_DIR=${runtime:-(unset)}"
    [ "$status" -ne 137 ] || fail "$how: still running after 20s"
    [ "$status" -lt 128 ] || fail "$how: ended by signal $((status - 128)); stderr: $errors"
    [ "$status" -eq 1 ] || fail "$how: exit code $status, expected 1"
    [ ! -s "$work/stdout" ] || fail "$how: wrote to stdout: $(cat "$work/stdout")"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$how: not one line on stderr: $errors"
    grep -q "^Our Direct3D Program: .*(CreateWindowExW: cannot start SDL video: no display (x11: " \
        "$work/stderr" || fail "$how: the line is not the program's with the reason: $errors"
    echo "PASS (start failure, $how): exit code $status"
    echo "$errors"
done
