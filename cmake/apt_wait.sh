#!/usr/bin/env bash
# apt-get ARGS as the Makefile runs it, waiting for the package locks that
# another apt-get, dpkg or a fresh machine's automatic updates hold. apt-get
# itself waits for dpkg's lock (DPkg::Lock::Timeout) but not for the lists
# lock of `apt-get update`, so a run that fails while some process holds one
# of the locks is tried again every few seconds until APT_LOCK_SECONDS have
# passed. When it still fails, its messages are shown with the processes
# that held the locks (cmake/lock_holders.sh). apt-get's own output is
# left out, as the Makefile does.
#
#   APT_LOCK_SECONDS=N DPKG_LOCKS="LOCK..." apt_wait.sh ARGS...
set -u
here=$(cd "$(dirname "$0")" && pwd)
seconds=${APT_LOCK_SECONDS:-300}
locks=${DPKG_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock}
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
indent() { while IFS= read -r line; do echo "  $line"; done <<<"$1"; }
deadline=$((SECONDS + seconds))
said=""
while :; do
    left=$((deadline - SECONDS))
    [ "$left" -gt 0 ] || left=0
    if apt-get -o "DPkg::Lock::Timeout=$left" "$@" >/dev/null 2>"$errors"; then
        exit 0
    fi
    # shellcheck disable=SC2086 # the locks are a list of paths
    holders=$(bash "$here/lock_holders.sh" $locks)
    # A lock let go since the run failed gets one more run.
    if [ -z "$holders" ] && [ "$said" = yes ]; then
        said=released
        continue
    fi
    # A run that failed while a lock was held is tried at least once more,
    # after saying what holds it, even when the first run took all the time.
    if [ -z "$holders" ] || { [ "$SECONDS" -ge "$deadline" ] && [ -n "$said" ]; }; then
        break
    fi
    if [ -z "$said" ]; then
        echo "Waiting up to $seconds s for the package locks, held by:"
        indent "$holders"
        said=yes
    fi
    sleep 2
done
cat "$errors" >&2
if [ -n "$holders" ]; then
    echo "The package locks were still held after $seconds s by:" >&2
    indent "$holders" >&2
fi
exit 1
