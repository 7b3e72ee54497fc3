#!/usr/bin/env bash
# Whether this machine runs i386 (32-bit x86) Linux programs, which 32-bit
# Wine is: some 64-bit kernels are built without them ("Exec format error").
# Asked of the kernel itself, by running a 96-byte i386 program (an ELF
# header, one program header and `mov eax,1; mov ebx,42; int 0x80`) that
# exits with code 42 wherever i386 programs run. No package is needed.
#
#   i386_probe.sh [ANSWER_FILE]
#
# Prints one line, "yes: REASON" or "no: REASON", and exits 0 for yes, 1 for
# no, 2 when it cannot tell (bad arguments, nowhere to write the program).
# With ANSWER_FILE (one per build tree), the first answer is kept there and
# printed from then on; the test program is written beside it.
# ANEMOMETER_I386=yes or no forces the answer (it is then not kept).
set -u

answer() {
    echo "$1"
    case "$1" in
    yes:*) exit 0 ;;
    *) exit 1 ;;
    esac
}

fail() {
    echo "i386_probe.sh: $*" >&2
    exit 2
}

[ $# -le 1 ] || fail "usage: i386_probe.sh [ANSWER_FILE]"
answer_file=${1:-}

case "${ANEMOMETER_I386:-}" in
"") ;;
yes) answer "yes: forced by ANEMOMETER_I386=yes" ;;
no) answer "no: forced by ANEMOMETER_I386=no" ;;
*) fail "ANEMOMETER_I386 must be yes or no, not '${ANEMOMETER_I386}'" ;;
esac

if [ -n "$answer_file" ] && [ -f "$answer_file" ]; then
    kept=$(head -n 1 "$answer_file")
    case "$kept" in
    yes:* | no:*) answer "$kept" ;;
    esac
    # Anything else is not an answer of ours: ask again.
fi

if [ -n "$answer_file" ]; then
    dir=$(dirname "$answer_file")
    mkdir -p "$dir" || fail "cannot create $dir"
else
    dir=${TMPDIR:-/tmp}
fi
work=$(mktemp -d "$dir/i386-probe.XXXXXX") || fail "cannot write in $dir"
trap 'rm -rf "$work"' EXIT

# e_ident (ELFCLASS32, little-endian), ET_EXEC, EM_386, entry 0x08048054,
# program headers at 52; one PT_LOAD of the whole 96 bytes at 0x08048000,
# readable and executable; then the code at offset 84.
printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000' >"$work/exit42"
printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000' >>"$work/exit42"
printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000' >>"$work/exit42"
printf '\000\000\000\000\001\000\000\000\000\000\000\000\000\200\004\010' >>"$work/exit42"
printf '\000\200\004\010\140\000\000\000\140\000\000\000\005\000\000\000' >>"$work/exit42"
printf '\000\020\000\000\270\001\000\000\000\273\052\000\000\000\315\200' >>"$work/exit42"
chmod +x "$work/exit42" || fail "cannot make $work/exit42 executable"

# Run by bash itself: exec's C library wrappers (timeout, env) hand a file the
# kernel refuses to /bin/sh as a script, where bash reports the kernel's
# reason. The program makes one system call, so it needs no time limit.
status=0
"$work/exit42" 2>"$work/stderr" || status=$?
case "$status" in
42) result="yes: this machine's kernel runs i386 programs" ;;
*)
    # The shell's own message ends with the system's reason.
    why=$(sed -n '$s/.*: //p' "$work/stderr")
    [ -n "$why" ] || why="exit code $status"
    result="no: i386 programs do not run on this machine (a test program: $why)"
    ;;
esac

if [ -n "$answer_file" ]; then
    echo "$result" >"$work/answer" && mv -f "$work/answer" "$answer_file" ||
        fail "cannot write $answer_file"
fi
answer "$result"
