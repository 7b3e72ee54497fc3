#!/usr/bin/env bash
# The programs' own D3DX entry points (d3dx_probe_entry.exe) under Wine, with
# Wine's d3dx9_43 enabled or disabled (EXPECT_D3DX=dll or own, session.sh).
# The table starts with the first call of each function in the process, every
# float argument other than 0.
#
#   d3dx_entry.sh PREFIX ENTRY_PROBE.exe IMPORTING_PROBE.exe LINUX_PROBE|- OUTDIR
#
# dll: the entry points report the DLL and give its results bit for bit: the
#      table equals the one IMPORTING_PROBE.exe (which imports the DLL) prints;
#      and, unless LINUX_PROBE is "-", is within 1 unit in the last place of
#      the stand-in's.
# own: the entry points report their own implementation and give the
#      stand-in's results bit for bit (LINUX_PROBE's table); and the DLL is
#      really out of reach: IMPORTING_PROBE.exe cannot start.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

[ $# -eq 5 ] || session_fail "usage: d3dx_entry.sh PREFIX ENTRY_PROBE.exe IMPORTING_PROBE.exe LINUX_PROBE|- OUTDIR"
prefix=$1
entry_exe=$2
importing_exe=$3
probe_linux=$4
out=$5
case "${EXPECT_D3DX:-}" in
dll | own) ;;
*) session_fail "EXPECT_D3DX must be dll or own" ;;
esac
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"
[ "$probe_linux" != "-" ] || [ "$EXPECT_D3DX" = dll ] ||
    session_fail "EXPECT_D3DX=own compares with the stand-in: LINUX_PROBE is needed"
mkdir -p "$out"
cd "$out"
rm -f entry.txt importing.txt standin.txt

session_start "$prefix"
status=0
session_wine 60 "$entry_exe" --out entry.txt 2>"$SESSION_DIR/entry.log" || status=$?
cat "$SESSION_DIR/entry.log" >&2
[ "$status" -eq 0 ] || session_fail "$(basename "$entry_exe") failed under Wine (exit code $status)"
[ -s entry.txt ] || session_fail "$(basename "$entry_exe") wrote no table"
session_check_d3dx "$SESSION_DIR/entry.log"

if [ "$EXPECT_D3DX" = dll ]; then
    session_wine 60 "$importing_exe" --out importing.txt ||
        session_fail "$(basename "$importing_exe") failed under Wine"
    cmp entry.txt importing.txt >/dev/null ||
        session_fail "the entry points' table differs from the DLL's: $(diff entry.txt importing.txt | head -n 4)"
    echo "the entry points' $(wc -l <entry.txt) rows equal the DLL's bit for bit"
    if [ "$probe_linux" != "-" ]; then
        "$probe_linux" --compare entry.txt | tail -n 1
        [ "${PIPESTATUS[0]}" -eq 0 ] || session_fail "the DLL's table is not within 1 ulp of the stand-in's"
    fi
else
    "$probe_linux" --out standin.txt || session_fail "the Linux d3dx_probe failed"
    cmp entry.txt standin.txt >/dev/null ||
        session_fail "the entry points' table differs from the stand-in's: $(diff entry.txt standin.txt | head -n 4)"
    echo "the entry points' $(wc -l <entry.txt) rows equal the stand-in's bit for bit"
    status=0
    session_wine 60 "$importing_exe" --out importing.txt 2>/dev/null || status=$?
    [ "$status" -ne 0 ] && [ ! -s importing.txt ] ||
        session_fail "$(basename "$importing_exe"), which imports d3dx9_43.dll, ran with the DLL disabled"
    echo "$(basename "$importing_exe"), which imports d3dx9_43.dll, cannot start (exit code $status)"
fi
