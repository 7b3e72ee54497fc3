# shellcheck shell=bash
# Sourced by the build's tests beside it: `check WHAT GOT WANT` prints one
# line, "ok: WHAT" or "FAIL: WHAT: got ..., want ...", and counts the
# failures in $failures; `check_done` ends the test with exit code 1 when
# any case failed.
failures=0
check() {
    local what=$1 got=$2 want=$3
    if [ "$got" = "$want" ]; then
        echo "ok: $what"
    else
        echo "FAIL: $what: got '$got', want '$want'"
        failures=$((failures + 1))
    fi
}

check_done() {
    [ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
    echo "all passed"
}
