# shellcheck shell=bash
# Sourced by the scripts beside it: runs Windows programs under Wine on a
# display of their own.
#
#   session_start PREFIX   starts Xvfb on a free display and points Wine at
#                          PREFIX (WINEPREFIX); everything stops on exit
#   session_on_display PREFIX
#                          the same on the display the caller has (DISPLAY)
#   session_wine SECONDS PROGRAM [ARGS...]
#                          runs a Windows program under Wine and returns its
#                          exit code, or 124 when it runs out of time
#
#   session_check_d3dx LOG  with EXPECT_D3DX set, fails unless the program
#                          whose standard error is LOG said it took its
#                          D3DX functions from where EXPECT_D3DX says
#   session_case CASE      splits a case NAME:FRAME:KEYS (KEYS the capture
#                          tool's key list, or "-" for none) into name,
#                          frame, keys and key_args (--keys KEYS, or none)
#
# Wine is quiet (WINEDEBUG=-all), 64-bit, and never offers to install its
# .NET or HTML engines (mscoree and mshtml disabled). WINE and WINESERVER
# name the loader and server when they are not the usual ones.
#
# EXPECT_D3DX (unset by default) makes the programs say where their D3DX
# functions come from (ANEMOMETER_D3DX_REPORT): "dll" leaves Wine's
# d3dx9_43 as it is, so they must come from it; "own" disables it, as on a
# Windows without the DirectX runtime, so they must be the programs' own.

set -u

session_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The Wine loader: wine64 (Debian keeps it in /usr/lib/wine), else wine.
session_find_wine() {
    WINE_LOADER=${WINE:-}
    if [ -z "$WINE_LOADER" ]; then
        for candidate in wine64 /usr/lib/wine/wine64 /usr/lib64/wine/wine64 wine; do
            if command -v "$candidate" >/dev/null 2>&1; then
                WINE_LOADER=$(command -v "$candidate")
                break
            fi
        done
    fi
    [ -n "$WINE_LOADER" ] || session_fail "no Wine loader (wine64 or wine) found"
    WINESERVER_BIN=${WINESERVER:-}
    if [ -z "$WINESERVER_BIN" ]; then
        for candidate in wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
            if command -v "$candidate" >/dev/null 2>&1; then
                WINESERVER_BIN=$(command -v "$candidate")
                break
            fi
        done
    fi
    [ -n "$WINESERVER_BIN" ] || session_fail "no wineserver found"
}

SESSION_XVFB_PID=""
SESSION_DIR=""

session_stop() {
    # Every Wine process of the prefix goes with its server; and the server
    # is waited for, since a server still going down takes the next
    # session's first Wine process with it (killed seconds into a run).
    if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX}" ] && [ -n "${WINESERVER_BIN:-}" ]; then
        "$WINESERVER_BIN" -k >/dev/null 2>&1 || true
        timeout 30 "$WINESERVER_BIN" -w >/dev/null 2>&1 || true
    fi
    if [ -n "$SESSION_XVFB_PID" ]; then
        kill "$SESSION_XVFB_PID" 2>/dev/null || true
        wait "$SESSION_XVFB_PID" 2>/dev/null || true
        SESSION_XVFB_PID=""
    fi
    if [ -n "$SESSION_DIR" ]; then
        rm -rf "$SESSION_DIR"
        SESSION_DIR=""
    fi
}

session_on_display() {
    local prefix=$1
    session_find_wine

    export WINEPREFIX=$prefix
    export WINEARCH=win64
    export WINEDEBUG=-all
    local disabled="mscoree,mshtml"
    case "${EXPECT_D3DX:-}" in
    "") ;;
    dll) export ANEMOMETER_D3DX_REPORT=1 ;;
    own)
        export ANEMOMETER_D3DX_REPORT=1
        disabled="$disabled,d3dx9_43"
        ;;
    *) session_fail "EXPECT_D3DX is '$EXPECT_D3DX', not dll or own" ;;
    esac
    export WINEDLLOVERRIDES="$disabled="
    unset WAYLAND_DISPLAY

    trap session_stop EXIT
    trap 'exit 130' INT TERM HUP
}

session_start() {
    command -v Xvfb >/dev/null 2>&1 || session_fail "Xvfb not found (Debian package xvfb)"
    session_on_display "$1"

    # Xvfb picks a free display itself and writes its number once it accepts
    # connections.
    SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/anemometer-wine.XXXXXX")
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$SESSION_DIR/display" >"$SESSION_DIR/xvfb.log" 2>&1 &
    SESSION_XVFB_PID=$!
    local waited=0
    while [ ! -s "$SESSION_DIR/display" ]; do
        if ! kill -0 "$SESSION_XVFB_PID" 2>/dev/null; then
            cat "$SESSION_DIR/xvfb.log" >&2
            SESSION_XVFB_PID=""
            session_fail "Xvfb did not start"
        fi
        [ "$waited" -lt 100 ] || session_fail "Xvfb gave no display within 10 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    DISPLAY=":$(head -n 1 "$SESSION_DIR/display")"
    export DISPLAY
}

session_wine() {
    local seconds=$1
    shift
    local status=0
    local started=$SECONDS
    timeout -k 5 "$seconds" "$WINE_LOADER" "$@" || status=$?
    local took=$((SECONDS - started))
    if [ "$status" -eq 124 ] || { [ "$status" -eq 137 ] && [ "$took" -ge "$seconds" ]; }; then
        echo "TIMEOUT: $* ran longer than $seconds s under Wine" >&2
        return 124
    fi
    if [ "$status" -eq 137 ]; then
        echo "KILLED: $* was killed after $took s under Wine (not by its $seconds s limit)" >&2
    fi
    return "$status"
}

session_check_d3dx() {
    local log=$1 line
    case "${EXPECT_D3DX:-}" in
    "") return 0 ;;
    dll) line="D3DX 9: d3dx9_43.dll" ;;
    own) line="D3DX 9: own implementation (" ;;
    esac
    grep -qF "$line" "$log" ||
        session_fail "the program did not report '$line' (EXPECT_D3DX=$EXPECT_D3DX); its standard error: $(cat "$log")"
    echo "D3DX: $(grep -F "D3DX 9:" "$log")"
}

session_case() {
    IFS=: read -r name frame keys <<<"$1"
    [ -n "$name" ] && [ -n "$frame" ] && [ -n "$keys" ] || session_fail "bad case '$1' (NAME:FRAME:KEYS)"
    key_args=()
    if [ "$keys" != "-" ]; then
        key_args=(--keys "$keys")
    fi
}
