#!/usr/bin/env bash
# Opens a Windows program under Wine on the caller's display, in the Wine
# prefix PREFIX (made and booted first when it is not there yet), and exits
# with the program's exit code. `make run-windows` and `make run-windows32`
# start the program this way.
#
#   open.sh PREFIX PROGRAM.exe [ARGS...]
#
# The 64-bit loader starts the program, 32-bit or 64-bit alike: Debian's
# `wine` command picks the 32-bit loader wherever wine32 is installed, even
# where this machine cannot run it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

[ $# -ge 2 ] || session_fail "usage: open.sh PREFIX PROGRAM.exe [ARGS...]"
prefix=$1
shift
[ -f "$1" ] || session_fail "no program at $1"
[ -n "${DISPLAY:-}" ] || session_fail "no display to open $(basename "$1") on (DISPLAY is not set)"

bash "$here/prefix.sh" ensure "$prefix"
session_on_display "$prefix"
echo "$(basename "$1") under Wine ($WINE_LOADER), prefix $prefix"
status=0
"$WINE_LOADER" "$@" || status=$?
exit "$status"
