#!/bin/bash
# Runs a command on an Xvfb server of its own, without a window manager;
# exits 77 (skipped) without Xvfb.
#
#   with_display.sh COMMAND [ARGS...]
set -u
[ $# -ge 1 ] || { echo "usage: with_display.sh COMMAND [ARGS...]" >&2; exit 2; }
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is not installed (Debian package xvfb)"; exit 77; }
work=$(mktemp -d)
xvfb_pid=
. "$(dirname "$0")/../x11.sh"
trap x11_cleanup EXIT
x11_start_display
"$@"
