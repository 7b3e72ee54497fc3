#!/usr/bin/env bash
# The processes that hold Debian's package locks open, for a message when
# apt-get could not take them: one line per process, "pid N: COMMAND LINE
# (holds LOCK)", read from /proc, so that no package (psmisc's fuser) is
# needed. Prints nothing when no process has one open.
#
#   lock_holders.sh LOCK...
set -u
for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    for fd in "$proc"/fd/*; do
        target=$(readlink "$fd" 2>/dev/null) || continue
        for lock in "$@"; do
            if [ "$target" = "$lock" ]; then
                command=$(tr '\0\n' '  ' <"$proc/cmdline" 2>/dev/null)
                echo "pid $pid: ${command% } (holds $lock)"
            fi
        done
    done
done
exit 0
