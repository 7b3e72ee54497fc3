#!/usr/bin/env bash
# This tree's frame against a pinned commit of its own history ("today's
# main" when the figure was set), built in Release in a tree of its own
# (bench/baseline_tree.sh): both bench_frame programs take turns, ABAB...,
# over ROUNDS rounds, each run `--frame-time 5 200` (the presented frame,
# D3DPRESENT_INTERVAL_IMMEDIATE), so that the machine's minute-to-minute
# drift falls on both alike. Prints each run's median, the median of each
# side, the median of the rounds' ratios, and the baseline's instructions
# per frame under callgrind beside ours.
#
#   bench_against.sh BENCH_FRAME COMMIT TREE [ROUNDS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { echo "usage: bench_against.sh BENCH_FRAME COMMIT TREE [ROUNDS]" >&2; exit 2; }
ours=$1
commit=$2
tree=$3
rounds=${4:-7}
title="9. this tree's frame against commit $commit"

mkdir -p "$tree" || exit 1
base_build=$("$here/baseline_tree.sh" "$here/.." "$commit" "$tree" bench_frame 2>"$tree/baseline.stderr")
status=$?
if [ $status -eq 3 ]; then
    echo "$title: SKIPPED ($(cat "$tree/baseline.stderr"))"
    exit 0
elif [ $status -ne 0 ]; then
    echo "$title: FAILED ($(cat "$tree/baseline.stderr"))"
    exit 1
fi
base=$base_build/bench/bench_frame
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c 0)

frame_us() {
    SDL_VIDEODRIVER=dummy "${pin[@]}" "$1" --frame-time 5 200 | awk '$1 == "frame_us" { print $2 }'
}

lines=()
for ((r = 0; r < rounds; r++)); do
    a=$(frame_us "$base")
    b=$(frame_us "$ours")
    if [ -z "$a" ] || [ -z "$b" ]; then
        echo "$title: FAILED (a bench_frame --frame-time run printed no frame time)"
        exit 1
    fi
    lines+=("$a $b")
done
base_ir=$("$ours" --instructions "$base" 2>/dev/null | awk '$1 == "instructions_per_frame" { print $2 }')
ours_ir=$("$ours" --instructions "$ours" 2>/dev/null | awk '$1 == "instructions_per_frame" { print $2 }')

printf '%s\n' "${lines[@]}" | awk -v title="$title" -v rounds="$rounds" \
    -v base_ir="$base_ir" -v ours_ir="$ours_ir" '
    function median(v, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { n++; a[n] = $1; b[n] = $2; r[n] = $2 / $1; la = la sprintf("%s%.0f", n > 1 ? ", " : "", $1); lb = lb sprintf("%s%.0f", n > 1 ? ", " : "", $2) }
    END {
        ma = median(a, n); mb = median(b, n); mr = median(r, n)
        printf "%s (Release, its own tree), presented frames taken in turns, %d rounds of bench_frame --frame-time 5 200 each:\n", title, rounds
        printf "  that commit (A)  %9.1f us  (runs %s)\n", ma, la
        printf "  this tree (B)    %9.1f us  (runs %s)\n", mb, lb
        printf "  B / A: %.2f of the medians, %.2f median of the rounds  goal <= 0.5: %s\n", mb / ma, mr, mr <= 0.5 ? "met" : "MISSED"
        if (base_ir != "" && ours_ir != "")
            printf "  instructions per presented frame (callgrind): A %.0f, B %.0f, B / A = %.2f\n", base_ir, ours_ir, ours_ir / base_ir
        else
            printf "  instructions per presented frame: SKIPPED (valgrind missing or its run failed)\n"
    }'
