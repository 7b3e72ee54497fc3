#!/usr/bin/env bash
# Creates or removes the Wine prefix the Windows tests of one run share.
#
#   prefix.sh create PREFIX   a fresh prefix (any old one removed), booted
#   prefix.sh ensure PREFIX   the same, unless PREFIX is a booted prefix already
#   prefix.sh remove PREFIX   stops its Wine processes and deletes it
#
# Creating prints how long wineboot took.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

[ $# -eq 2 ] || session_fail "usage: prefix.sh create|ensure|remove PREFIX"
action=$1
prefix=$2
case "$prefix" in
/*) ;;
*) session_fail "PREFIX must be an absolute path: $prefix" ;;
esac

if [ "$action" = ensure ]; then
    if [ -f "$prefix/system.reg" ]; then
        echo "wineboot: prefix $prefix already there"
        exit 0
    fi
    action=create
fi

case "$action" in
create)
    # The old prefix's server must not outlive its files.
    if [ -d "$prefix" ]; then
        session_find_wine
        WINEPREFIX=$prefix "$WINESERVER_BIN" -k >/dev/null 2>&1 || true
        rm -rf "$prefix"
    fi
    mkdir -p "$(dirname "$prefix")"
    session_start "$prefix"
    start=$(date +%s%N)
    session_wine 300 wineboot --init || session_fail "wineboot --init failed"
    # wineboot returns while the services it started finish setting up;
    # the prefix is ready when the server has nothing left to run.
    timeout 120 "$WINESERVER_BIN" -w || session_fail "wineserver did not settle"
    end=$(date +%s%N)
    [ -f "$prefix/system.reg" ] || session_fail "wineboot left no registry in $prefix"
    awk -v ns=$((end - start)) -v p="$prefix" 'BEGIN { printf "wineboot: prefix %s ready in %.1f s\n", p, ns / 1e9 }'
    ;;
remove)
    if [ -d "$prefix" ]; then
        session_find_wine
        WINEPREFIX=$prefix "$WINESERVER_BIN" -k >/dev/null 2>&1 || true
        rm -rf "$prefix"
    fi
    echo "removed $prefix"
    ;;
*)
    session_fail "unknown action '$action' (create, ensure or remove)"
    ;;
esac
