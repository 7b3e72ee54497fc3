#!/usr/bin/env bash
# The cross-built programs' PE headers, read from the files (nothing is
# run): the machine and the optional header's kind that the build was for,
# and each program's subsystem (the window program GUI, the tools console).
#
#   pe_header.sh i386|x86-64 DIR
#
# i386 is PE32 (machine 0x014c, magic 0x10b), x86-64 PE32+ (0x8664, 0x20b).
set -eu

[ $# -eq 2 ] || { echo "usage: pe_header.sh i386|x86-64 DIR" >&2; exit 2; }
case "$1" in
i386) machine=014c magic=010b kind=PE32 ;;
x86-64) machine=8664 magic=020b kind=PE32+ ;;
*) echo "unknown machine '$1' (i386 or x86-64)" >&2; exit 2 ;;
esac
dir=$2

# The little-endian number of SIZE bytes at OFFSET of FILE, in hex.
field() {
    od -An -tx1 -j "$2" -N "$3" "$1" | awk '{ s = ""; for (i = NF; i >= 1; i--) s = s $i; printf "%s", s }'
}

# program | subsystem (2 GUI, 3 console)
cases=(
    "anemometer.exe|0002"
    "anemometer-capture.exe|0003"
    "d3dx_probe.exe|0003"
)
failures=0
for case in "${cases[@]}"; do
    IFS='|' read -r name subsystem <<<"$case"
    file=$dir/$name
    if [ ! -f "$file" ]; then
        echo "FAIL: $name: not built in $dir"
        failures=$((failures + 1))
        continue
    fi
    pe=$((16#$(field "$file" 60 4)))
    got="MZ $(field "$file" 0 2) PE $(field "$file" "$pe" 4) machine $(field "$file" $((pe + 4)) 2)"
    got="$got magic $(field "$file" $((pe + 24)) 2) subsystem $(field "$file" $((pe + 24 + 68)) 2)"
    want="MZ 5a4d PE 00004550 machine $machine magic $magic subsystem $subsystem"
    if [ "$got" != "$want" ]; then
        echo "FAIL: $name: $got, not $want ($kind)"
        failures=$((failures + 1))
    else
        echo "ok: $name: $kind, machine $machine, subsystem $subsystem"
    fi
done
[ "$failures" -eq 0 ]
