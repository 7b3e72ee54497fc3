#!/usr/bin/env bash
# The Makefile's package installation when another apt-get holds the
# package locks (cmake/apt_wait.sh): apt-get is asked to wait for dpkg's lock
# (DPkg::Lock::Timeout), a run that fails while a lock is held is tried again
# until APT_LOCK_SECONDS have passed, and when it still fails, the processes
# holding a lock are named. apt-get, dpkg-query and id are stand-ins on PATH, and the lock
# is a file of the test's own, held open by a process of its own, so that
# nothing of this machine's packages is touched and no root is needed.
#
#   apt_lock.sh SOURCE_DIR
set -u
[ $# -eq 1 ] || { echo "usage: apt_lock.sh SOURCE_DIR" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES

mkdir "$work/bin"
# apt-get: logs its arguments, then fails or succeeds as APT_UPDATE and
# APT_INSTALL say (ok, locked, or locked-once: locked on its first call
# only), failing as apt-get does when it could not take the lock.
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$APT_LOG"
case " $* " in
*" update "*) outcome=$APT_UPDATE ;;
*) outcome=$APT_INSTALL ;;
esac
if [ "$outcome" = locked-once ]; then
    [ "$(wc -l <"$APT_LOG")" -gt 1 ] && outcome=ok
fi
[ "$outcome" = ok ] && exit 0
echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
exit 100
FAKE
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query" # nothing is installed
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"         # as root
chmod +x "$work/bin/"*

lock=$work/lock-frontend
: >"$lock"
(exec 9>"$lock" && exec sleep 120) &
holder=$!
for _ in $(seq 50); do
    [ "$(readlink "/proc/$holder/fd/9" 2>/dev/null)" = "$lock" ] && break
    sleep 0.1
done

# shellcheck source=tests/build/check.sh
. "$(dirname "$0")/check.sh"

# Case: update's outcome | install's | the locks make is told of ("held": the
# held file; "free": a file nobody holds) | make's exit code (2 when a recipe
# fails) | apt-get's calls, a regular expression (each call with the wait) |
# whether it said it waits for the holder | whether a failure names it.
cases=(
    "ok|ok|held|0|^update install$|no|no"
    "locked-once|ok|held|0|^update update install$|yes|no"
    "locked|ok|held|2|^update( update)+$|yes|yes"
    "ok|locked|held|2|^update install( install)+$|yes|yes"
    "ok|locked|free|2|^update install$|no|no"
)
for c in "${cases[@]}"; do
    IFS='|' read -r update install locks want_code want_calls want_waited want_named <<<"$c"
    name="update $update, install $install, lock $locks"
    log=$work/apt.log
    : >"$log"
    free=$work/free-lock
    : >"$free"
    [ "$locks" = held ] && given=$lock || given=$free
    code=0
    PATH=$work/bin:$PATH APT_LOG=$log APT_UPDATE=$update APT_INSTALL=$install \
        make -s -C "$source_dir" deps-run RUN_PACKAGES=anemometer-no-such-package \
        APT_LOCK_SECONDS=3 DPKG_LOCKS="$given" >"$work/out" 2>"$work/err" || code=$?
    check "$name: exit code" "$code" "$want_code"
    calls=$(awk '{ for (i = 1; i <= NF; i++) if ($i == "update" || $i == "install") print $i }' "$log" |
        tr '\n' ' ')
    calls=${calls% }
    [[ $calls =~ $want_calls ]] && matched=yes || matched="no: '$calls'"
    check "$name: apt-get calls $want_calls" "$matched" yes
    check "$name: every call waits at most what is left of 3 s for dpkg's lock" \
        "$(grep -vEc -- '-o DPkg::Lock::Timeout=[0-3] ' "$log")" 0
    waited=no
    grep -qx "Waiting up to 3 s for the package locks, held by:" "$work/out" &&
        grep -qx "  pid $holder: sleep 120 (holds $lock)" "$work/out" && waited=yes
    check "$name: says it waits for the holder" "$waited" "$want_waited"
    check "$name: says what it installs" "$(head -1 "$work/out")" "Installing: anemometer-no-such-package"
    if [ "$want_code" != 0 ]; then
        check "$name: says what it could not install" \
            "$(grep -c '^error: apt-get could not install: anemometer-no-such-package$' "$work/err")" 1
    fi
    named=no
    grep -q "^The package locks were still held after 3 s by:$" "$work/err" &&
        grep -qx "  pid $holder: sleep 120 (holds $lock)" "$work/err" && named=yes
    check "$name: names the process holding the lock" "$named" "$want_named"
    [ "$want_named" = yes ] || check "$name: no holder line" "$(grep -c 'still held' "$work/err")" 0
done

check_done
