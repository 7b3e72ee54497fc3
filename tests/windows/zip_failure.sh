#!/usr/bin/env bash
# packaging/windows/zip.cmake when it cannot make the zip: each case must end
# with an error and leave nothing at the zip's name or beside it (a zip from
# an earlier run is removed, not left to pass for the new one).
#
#   zip_failure.sh ZIP_CMAKE STRIP OUTDIR
set -eu

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -eq 3 ] || fail "usage: zip_failure.sh ZIP_CMAKE STRIP OUTDIR"
script=$1
strip=$2
out=$3
rm -rf "$out"
mkdir -p "$out/in"
printf 'readme\r\n' >"$out/in/README.txt"
printf 'not a program\n' >"$out/in/text.exe"
[ -x "$strip" ] || fail "no strip program at $strip"

# name | programs | files | the message expected
cases=(
    "missing program|$out/in/none.exe|$out/in/README.txt|no file $out/in/none.exe"
    "program that strip cannot read|$out/in/text.exe|$out/in/README.txt|could not copy $out/in/text.exe"
    "missing notice|$out/in/text.exe|$out/in/LICENSE|no file $out/in/LICENSE"
    "folder as notice|$out/in/text.exe|$out/in|no file $out/in"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name programs files message <<<"$case"
    zip=$out/case.zip
    echo "an earlier zip" >"$zip"
    status=0
    cmake -DZIP="$zip" -DFOLDER=folder -DSTRIP="$strip" -DPROGRAMS="$programs" \
        -DFILES="$files" -P "$script" >"$out/log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "$name: zip.cmake succeeded"
    grep -qF "zip.cmake: " "$out/log" && tr -s ' \n' ' ' <"$out/log" | grep -qF "$message" ||
        fail "$name: not the message '$message': $(cat "$out/log")"
    left=$(cd "$out" && ls -d case.zip* 2>/dev/null || true)
    [ -z "$left" ] || fail "$name: left $left"
    echo "$name: exit code $status, $(grep -o 'zip.cmake: .*' "$out/log" | head -n 1)"
done
