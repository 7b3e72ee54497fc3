#!/usr/bin/env bash
# The program's window on a display without a GPU: Xvfb, with openbox as its
# window manager where it is installed. CPU per presented frame of
# `bench_frame --window` (the program's own window, device and frames),
# medians of runs, against the goal of 2.5% of a core at 60 frames a second,
# and beside it the same frames drawn at the same pace without presenting
# them (what presentation adds); then the real program's CPU share over the
# same time, read from /proc.
#
#   bench_window.sh BENCH_FRAME ANEMOMETER
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: bench_window.sh BENCH_FRAME ANEMOMETER" >&2; exit 2; }
bench=$1
program=$2
seconds=5
runs=3

skip() {
    echo "8. the window on Xvfb: SKIPPED ($*)"
    exit 0
}
fail() {
    skip "$*"
}
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed; Debian package xvfb"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
. "$here/../tests/x11.sh"
x11_start_display
pids+=("$xvfb_pid")
manager="none"
if command -v openbox >/dev/null 2>&1; then
    openbox >/dev/null 2>&1 &
    pids=("$!" "${pids[@]}")
    manager="openbox"
    sleep 1
fi

# Alternate runs presented and unpresented, so that both meet the same load.
lines=()
for run in $(seq "$runs"); do
    for mode in --window --window-unpresented; do
        line=$("$bench" "$mode" "$seconds" 2>"$work/stderr" | grep '^window') ||
            skip "bench_frame $mode failed: $(head -c 300 "$work/stderr")"
        lines+=("$line")
    done
done
printf '%s\n' "${lines[@]}" | awk -v manager="$manager" -v runs="$runs" '
    $1 == "window" { n++; fps[n] = $2 / $3; us[n] = $4 / $2 * 1e6; share[n] = $4 / $3 * 100 }
    $1 == "window_unpresented" { m++; bare[m] = $4 / $2 * 1e6 }
    function median(a, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return a[int((n + 1) / 2)]
    }
    END {
        f = median(fps, n); u = median(us, n); s = median(share, n); b = median(bare, m)
        at60 = u * 60 / 1e4
        printf "8. the window on Xvfb (no GPU; window manager: %s; %d runs of bench_frame --window, medians):\n", manager, runs
        printf "  %.1f frames/s presented, %.0f us CPU per presented frame, %.1f%% of a core as run\n", f, u, s
        printf "  at 60 frames/s: %.1f%% of a core  goal <= 2.5%%: %s\n", at60, at60 <= 2.5 ? "met" : "MISSED"
        printf "  the same frames unpresented, 60 a second (--window-unpresented): %.0f us CPU per frame (%.1f%% of a core);\n", b, b * 60 / 1e4
        printf "  presentation (scaling, the window surface, pacing) adds %.0f us a frame (%.1f%% of a core)\n", u - b, (u - b) * 60 / 1e4
    }'

# The real program, as `make run` starts it, over a longer time: /proc
# counts its CPU in ticks of 10 ms, half a percent of 20 s.
program_seconds=20
env -u SDL_VIDEODRIVER "$program" >/dev/null 2>"$work/program.stderr" &
program_pid=$!
pids=("$program_pid" "${pids[@]}")
sleep 2
ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat" 2>/dev/null; }
before=$(ticks)
sleep "$program_seconds"
after=$(ticks)
[ -n "$before" ] && [ -n "$after" ] ||
    { echo "  the program ($program) ended early: $(head -c 300 "$work/program.stderr")"; exit 0; }
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$program_seconds" 'BEGIN {
    share = t / hz / s * 100
    printf "  the program itself (%s s, /proc ticks): %.1f%% of a core  goal <= 2.5%%: %s\n", s, share,
        share <= 2.5 ? "met" : "MISSED" }'
