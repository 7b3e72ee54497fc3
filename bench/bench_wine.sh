#!/usr/bin/env bash
# The presented frame on the stand-in against the same frame under Wine's
# Direct3D 9 (on Mesa's software OpenGL, Xvfb), taken in one run: both
# programs are bench_frame built from the same source, each timing drawFrame
# with its device presenting immediately (D3DPRESENT_INTERVAL_IMMEDIATE).
#
#   bench_wine.sh LINUX_BENCH_FRAME BENCH_FRAME.EXE PREFIX
#
# PREFIX is made afresh for the run and removed after it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
windows_tests=$here/../tests/windows
[ $# -eq 3 ] || { echo "usage: bench_wine.sh LINUX_BENCH_FRAME BENCH_FRAME.EXE PREFIX" >&2; exit 2; }
linux_bench=$1
exe=$2
prefix=$3

skip() {
    echo "2. Wine's Direct3D 9: SKIPPED ($*)"
    exit 0
}
command -v wine64 >/dev/null 2>&1 || command -v wine >/dev/null 2>&1 ||
    [ -x /usr/lib/wine/wine64 ] || skip "Wine is not installed; Debian packages wine wine64"
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed; Debian package xvfb"
[ -f "$exe" ] || skip "no $exe (the cross build failed; see its log beside it)"

"$windows_tests/prefix.sh" create "$prefix" >/dev/null 2>&1 || skip "wineboot could not make $prefix"
wine_out=$("$windows_tests/run.sh" "$prefix" 600 "$exe" --frame-time 7 10 --each 2>/dev/null |
    tr -d '\r' || true)
"$windows_tests/prefix.sh" remove "$prefix" >/dev/null 2>&1 || true
linux_out=$(SDL_VIDEODRIVER=dummy "$linux_bench" --frame-time 21 200 --each || true)
wine_line=$(grep '^frame_us' <<<"$wine_out" || true)
linux_line=$(grep '^frame_us' <<<"$linux_out" || true)
# With BENCH_FRAME_TIMES_DIR set (make bench), every frame's time goes to
# standin.txt and wine.txt there, one a line, for the performance page's plot.
if [ -n "${BENCH_FRAME_TIMES_DIR:-}" ]; then
    mkdir -p "$BENCH_FRAME_TIMES_DIR"
    grep '^frame_times_us' <<<"$linux_out" | tr ' ' '\n' | tail -n +2 >"$BENCH_FRAME_TIMES_DIR/standin.txt"
    grep '^frame_times_us' <<<"$wine_out" | tr ' ' '\n' | tail -n +2 >"$BENCH_FRAME_TIMES_DIR/wine.txt"
fi
[ -n "$wine_line" ] || skip "bench_frame.exe printed no frame time under Wine"
[ -n "$linux_line" ] || skip "bench_frame printed no frame time"

echo "$linux_line" "$wine_line" | awk '{
    printf "2. presented frame (drawFrame with Present, D3DPRESENT_INTERVAL_IMMEDIATE), medians:\n"
    printf "  stand-in (headless Present)                  %9.1f us  (min %.1f, max %.1f; %d runs x %d frames)\n", $2, $3, $4, $5, $6
    printf "  Wine Direct3D 9 on Mesa software GL (Xvfb)   %9.1f us  (min %.1f, max %.1f; %d runs x %d frames)\n", $8, $9, $10, $11, $12
    ratio = $8 / $2
    verdict = "MISSED"
    if (ratio >= 15) verdict = "met"
    printf "  Wine / stand-in = %.1f  goal >= 15: %s\n", ratio, verdict
}'
