#!/usr/bin/env bash
# The D3DX cross-check: Wine's d3dx9_43 (d3dx_probe.exe under Wine) against
# the stand-in (the same probe built on Linux), element by element within one
# unit in the last place.
#
#   d3dx.sh PREFIX PROBE.exe LINUX_PROBE OUTDIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

[ $# -eq 4 ] || session_fail "usage: d3dx.sh PREFIX PROBE.exe LINUX_PROBE OUTDIR"
prefix=$1
probe_exe=$2
probe_linux=$3
out=$4
[ -d "$prefix" ] || session_fail "no Wine prefix at $prefix"
mkdir -p "$out"
rm -f "$out/d3dx-runtime.txt"

session_start "$prefix"
# Relative file names: Wine's current directory is the Unix one.
cd "$out"
session_wine 60 "$probe_exe" --out d3dx-runtime.txt || session_fail "d3dx_probe.exe failed under Wine"
[ -s d3dx-runtime.txt ] || session_fail "d3dx_probe.exe wrote no table"
"$probe_linux" --out d3dx-standin.txt || session_fail "the Linux d3dx_probe failed"
"$probe_linux" --compare d3dx-runtime.txt
