#!/bin/bash
# Puts a complete release folder in place of the one make dist wrote before:
#
#   dist_place.sh NEW DIST
#
# NEW holds the new artefacts and their SHA256SUMS. A DIST that does not
# exist, or is empty, becomes NEW. Otherwise DIST holds the SHA256SUMS of an
# earlier run: the files it lists, and the folders they leave empty, are
# removed, and NEW's files moved in, SHA256SUMS last. Nothing else in DIST
# is touched: a file of the user's beside the artefacts stays, and a new
# artefact that would replace a file the old list does not name stops the
# run before anything is removed (exit code 1, one line).
set -euo pipefail

new=$1
dist=$2

fail() {
    echo "make dist: $*" >&2
    exit 1
}

if [ ! -e "$dist" ] || { [ -d "$dist" ] && [ -z "$(ls -A "$dist")" ]; }; then
    rmdir "$dist" 2>/dev/null || true
    mv "$new" "$dist"
    exit 0
fi
[ ! -L "$dist" ] && [ -f "$dist/SHA256SUMS" ] ||
    fail "$dist is not a folder make dist wrote (no SHA256SUMS in it): remove it or choose DIST="

# The names the old list gives ("HASH  NAME" lines), only those inside DIST.
old=()
while IFS= read -r line; do
    name=${line#* }
    name=${name# }
    name=${name#\*}
    case $name in
    "" | /* | ../* | */../* | *.. | *$'\r'*) continue ;;
    esac
    old+=("$name")
done <"$dist/SHA256SUMS"
listed() {
    local name
    for name in "${old[@]}"; do
        [ "$name" = "$1" ] && return 0
    done
    return 1
}

mapfile -t files < <(cd "$new" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
for file in "${files[@]}"; do
    if { [ -e "$dist/$file" ] || [ -L "$dist/$file" ]; } && ! listed "$file"; then
        fail "$dist/$file is not a file of the last make dist (SHA256SUMS does not list it):" \
            "move it away or choose DIST="
    fi
done

for name in "${old[@]}"; do
    if [ -f "$dist/$name" ] && [ ! -L "$dist/$name" ]; then
        rm -f -- "$dist/$name"
    fi
    # The folders the file was in, when it leaves them empty.
    folder=$(dirname -- "$name")
    while [ "$folder" != . ] && rmdir -- "$dist/$folder" 2>/dev/null; do
        folder=$(dirname -- "$folder")
    done
done
rm -f -- "$dist/SHA256SUMS"
for file in "${files[@]}"; do
    mkdir -p -- "$dist/$(dirname -- "$file")"
    mv -- "$new/$file" "$dist/$file"
done
mv -- "$new/SHA256SUMS" "$dist/SHA256SUMS"
rm -rf -- "$new"
