#!/usr/bin/env bash
# The decision whether this machine runs i386 programs (cmake/i386_probe.sh),
# taken both ways whatever this machine answers (ANEMOMETER_I386 forces it),
# and what the Makefile and CMake make of it:
#
#   the probe        its answers, forced and asked, and the answer it keeps
#                    per build tree
#   the Makefile     the 32-bit Wine packages and the i386 architecture only
#                    where the answer is yes (make -n: nothing is installed);
#                    make run-windows32 refuses in one line where it is no
#   CMake            ANEMOMETER_I386_RUNS and ANEMOMETER_I386_REASON
#                    (cmake/i386.cmake, in a project of its own)
#
#   i386_decision.sh SOURCE_DIR
set -u
[ $# -eq 1 ] || { echo "usage: i386_decision.sh SOURCE_DIR" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
probe=$source_dir/cmake/i386_probe.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Neither a forced answer nor a make that runs this test (make check, make
# test: its command-line variables travel in MAKEFLAGS) may decide the cases.
unset ANEMOMETER_I386 MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES

# shellcheck source=tests/build/check.sh
. "$(dirname "$0")/check.sh"

# --- The probe. Case: forced | answer file's line before ("-": none) |
# printed line | exit code | answer file's line after ("-": none).
probe_cases=(
    "yes|-|yes: forced by ANEMOMETER_I386=yes|0|-"
    "no|-|no: forced by ANEMOMETER_I386=no|1|-"
    "no|yes: kept|no: forced by ANEMOMETER_I386=no|1|yes: kept"
    "maybe|-||2|-"
    "|yes: kept|yes: kept|0|yes: kept"
    "|no: kept (why)|no: kept (why)|1|no: kept (why)"
)
n=0
for case in "${probe_cases[@]}"; do
    IFS='|' read -r forced before line code after <<<"$case"
    n=$((n + 1))
    dir=$work/probe-$n
    mkdir -p "$dir"
    [ "$before" = - ] || echo "$before" >"$dir/answer"
    status=0
    out=$(ANEMOMETER_I386=$forced bash "$probe" "$dir/answer" 2>"$dir/stderr") || status=$?
    [ -n "$forced" ] || out=$(bash "$probe" "$dir/answer" 2>"$dir/stderr") || status=$?
    kept=-
    [ ! -f "$dir/answer" ] || kept=$(cat "$dir/answer")
    check "probe, forced '$forced', kept '$before'" "$out|$status|$kept" "$line|$code|$after"
done
check "probe, forced 'maybe': one line on stderr" "$(grep -c 'must be yes or no' "$work/probe-4/stderr")" 1

# Asked of this machine: yes or no with a reason, kept in the answer file
# beside which nothing else is left; a file that is no answer is asked again.
for before in - "garbage"; do
    dir=$work/asked-$before
    mkdir -p "$dir"
    [ "$before" = - ] || echo "$before" >"$dir/answer"
    status=0
    out=$(bash "$probe" "$dir/answer") || status=$?
    case "$status:$out" in
    "0:yes: "?* | "1:no: "?*) echo "ok: probe asked this machine (kept '$before'): $out" ;;
    *) check "probe asked this machine (kept '$before')" "$status:$out" "0:yes: ... or 1:no: ..." ;;
    esac
    check "probe keeps its answer (kept '$before')" "$(cat "$dir/answer")" "$out"
    check "probe leaves only its answer" "$(ls -A "$dir")" "answer"
done

# --- The Makefile, as make -n shows it (lines that run make still run, so
# the decision is taken for real; nothing is installed).
make_out() {
    ANEMOMETER_I386=$1 make -n -C "$source_dir" --no-print-directory BUILD="$work/make-$1" "${@:2}" 2>&1
}
# Case: answer | what deps-test must do (1) or not (0): 32-bit Wine packages,
# the i386 architecture, the line saying the 32-bit programs are not run.
make_cases=(
    "yes|1 1 0"
    "no|0 0 1"
)
for case in "${make_cases[@]}"; do
    IFS='|' read -r answer want <<<"$case"
    out=$(make_out "$answer" deps-test)
    got="$(grep -c 'wine32:i386' <<<"$out" | sed 's/[1-9][0-9]*/1/') "
    got+="$(grep -c 'add-architecture i386' <<<"$out" | sed 's/[1-9][0-9]*/1/') "
    got+="$(grep -c '^32-bit Windows programs are not run here: forced by ANEMOMETER_I386=no$' <<<"$out")"
    check "make deps-test where the answer is $answer" "$got" "$want"
done
status=0
out=$(ANEMOMETER_I386=no make -C "$source_dir" --no-print-directory BUILD="$work/make-run" \
    WINDOWS32_BUILD="$work/make-run-windows32" run-windows32 2>"$work/run32.err") || status=$?
check "make run-windows32 where the answer is no: fails, one line why, builds nothing" \
    "$([ "$status" -ne 0 ] && echo failed) $(grep -c '^run-windows32: forced by ANEMOMETER_I386=no' "$work/run32.err") $([ -e "$work/make-run-windows32" ] && echo built)" \
    "failed 1 "
out=$(make_out yes run-windows32 WINDOWS32_BUILD="$work/w32")
check "make run-windows32 where the answer is yes: builds and opens the 32-bit program" \
    "$(grep -c "open.sh $work/w32/wine-prefix $work/w32/anemometer.exe" <<<"$out")" 1

# --- CMake: cmake/i386.cmake in a project of its own, which prints its
# decision. Case: build tree | ANEMOMETER_I386 ("-": unset) | answer file
# before ("-": none) | -D arguments | ANEMOMETER_I386_RUNS|REASON.
# Trees a and b are configured twice, in order.
if ! command -v cmake >/dev/null 2>&1; then
    echo "SKIP: the CMake cases need cmake (Debian package cmake)"
    [ "$failures" -eq 0 ] || exit 1
    exit 77
fi
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(i386_decision NONE)
include($source_dir/cmake/i386.cmake)
message(STATUS "decision: \${ANEMOMETER_I386_RUNS}|\${ANEMOMETER_I386_REASON}")
CMAKE
real=$(bash "$probe")
real_runs=OFF
[ "${real%%:*}" = yes ] && real_runs=ON
cmake_cases=(
    "a|yes|-||ON|forced by ANEMOMETER_I386=yes"
    "a|-|-||$real_runs|${real#*: }"
    "b|no|-||OFF|forced by ANEMOMETER_I386=no"
    "b|-|-|-DANEMOMETER_I386_RUNS=ON|ON|set by -DANEMOMETER_I386_RUNS=ON"
    "c|-|yes: kept here|-|ON|kept here"
    "d|-|no: kept here|-|OFF|kept here"
    "e|-|-|-DANEMOMETER_I386_RUNS=OFF|OFF|set by -DANEMOMETER_I386_RUNS=OFF"
)
for case in "${cmake_cases[@]}"; do
    IFS='|' read -r tree forced before define runs reason <<<"$case"
    build=$work/cmake-$tree
    mkdir -p "$build"
    [ "$before" = - ] || echo "$before" >"$build/i386-probe.txt"
    args=(-S "$work/project" -B "$build")
    [ "$define" = - ] || [ -z "$define" ] || args+=("$define")
    if [ "$forced" = - ]; then
        out=$(cmake "${args[@]}" 2>&1)
    else
        out=$(ANEMOMETER_I386=$forced cmake "${args[@]}" 2>&1)
    fi
    got=$(sed -n 's/^-- decision: //p' <<<"$out")
    check "CMake, tree $tree, forced '$forced', kept '$before', '$define'" "$got" "$runs|$reason"
done

check_done
