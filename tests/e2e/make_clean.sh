#!/bin/bash
# make clean removes the build trees the Makefile made (their marker file in
# them) and nothing else: not a folder of the user's that a tree variable
# names or that is named like a tree, not a symbolic link to a tree. Nor
# does make dist replace a folder it did not make.
#
#   make_clean.sh SOURCE_DIR WORK_DIR
#
# One tree is configured for real through the Makefile's own rule, then
# copied wherever a case needs a tree.
set -u

source_dir=$1
work=$2

fail() {
    echo "FAIL (make clean): $*" >&2
    exit 1
}
command -v make >/dev/null || { echo "SKIP: no make program"; exit 77; }

make -s -C "$source_dir" deps-run >/dev/null 2>&1 ||
    { echo "SKIP: the Makefile cannot configure here (make deps-run: packages missing)"; exit 77; }

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
tree="$work/configured"
make -s -C "$source_dir" BUILD="$tree" "$tree/CMakeCache.txt" \
    CMAKE_FLAGS="-DANEMOMETER_WINDOWS_TESTS=OFF -DANEMOMETER_BROWSER_TESTS=OFF" \
    >"$work/configure.log" 2>&1 || { tail -n 20 "$work/configure.log" >&2; fail "configure failed"; }
[ -f "$tree/CMakeCache.txt" ] || fail "the Makefile configured no tree in $tree"

# what | the variable | its value (in the case's folder) | the folder made there | its kind | after
# Kinds: user (a folder with a file of the user's), tree (a configured
# tree), link (a symbolic link to a configured tree).
cases=(
    "a folder of the user's named by BUILD|BUILD|x|x|user|kept"
    "an empty folder of the user's named by BUILD|BUILD|x|x|empty|kept"
    "a folder of the user's named by WEB_BUILD|WEB_BUILD|x|x|user|kept"
    "a folder of the user's named by SANITIZE_BUILD|SANITIZE_BUILD|x|x|user|kept"
    "a folder of the user's named by WINDOWS32_BUILD|WINDOWS32_BUILD|x|x|user|kept"
    "a folder of the user's named like a tree after BUILD|BUILD|x|x-notes|user|kept"
    "a link named by BUILD to a tree|BUILD|x|x|link|kept"
    "a tree named by BUILD|BUILD|x|x|tree|removed"
    "a tree named by WINDOWS_BUILD|WINDOWS_BUILD|x|x|tree|removed"
    "a tree named after BUILD|BUILD|x|x-release|tree|removed"
)
number=0
for case in "${cases[@]}"; do
    IFS='|' read -r what variable value folder kind after <<<"$case"
    number=$((number + 1))
    dir="$work/case$number"
    mkdir -p "$dir" && echo "the user's" >"$dir/witness"
    case $kind in
    user) mkdir "$dir/$folder" && echo "the user's" >"$dir/$folder/notes" ;;
    empty) mkdir "$dir/$folder" ;;
    tree) cp -a "$tree" "$dir/$folder" ;;
    link) cp -a "$tree" "$dir/target" && ln -s target "$dir/$folder" ;;
    esac
    # BUILD first, inside the case's folder, so that no tree named after the
    # default BUILD (the one these tests may run from) is ever looked at.
    make -s -C "$source_dir" clean BUILD="$dir/build" "$variable=$dir/$value" >"$dir/clean.log" 2>&1 ||
        fail "$what: make clean failed: $(cat "$dir/clean.log")"
    [ "$(cat "$dir/witness" 2>/dev/null)" = "the user's" ] || fail "$what: a file beside it went"
    if [ "$after" = removed ]; then
        [ ! -e "$dir/$folder" ] || fail "$what: still there"
        continue
    fi
    [ -e "$dir/$folder" ] || fail "$what: removed"
    case $kind in
    user) [ "$(cat "$dir/$folder/notes" 2>/dev/null)" = "the user's" ] || fail "$what: emptied" ;;
    link) [ -L "$dir/$folder" ] && [ -f "$dir/target/CMakeCache.txt" ] || fail "$what: changed" ;;
    esac
    grep -q "^Leaving $dir/$folder: " "$dir/clean.log" ||
        fail "$what: no word of leaving it: $(cat "$dir/clean.log")"
done

# make dist replaces DIST and its own trees (BUILD-dist-*) only when make
# dist made them; anything else of the user's there stops it before it
# builds or removes anything.
# what | DIST (in the case's folder) | the user's folder made there
dist_cases=(
    "a folder of the user's named by DIST|x|x"
    "a folder of the user's named like a dist tree after BUILD|out|build-dist-web"
)
for case in "${dist_cases[@]}"; do
    IFS='|' read -r what value folder <<<"$case"
    number=$((number + 1))
    dir="$work/case$number"
    mkdir -p "$dir/$folder" && echo "the user's" >"$dir/$folder/notes"
    (cd "$source_dir" && bash packaging/dist.sh "$dir/$value" "$dir/build" 1) >"$dir/dist.log" 2>&1 &&
        fail "$what: make dist went on: $(cat "$dir/dist.log")"
    [ "$(cat "$dir/$folder/notes" 2>/dev/null)" = "the user's" ] || fail "$what: emptied"
    grep -q "^make dist: $dir/$folder is not" "$dir/dist.log" ||
        fail "$what: no word of why: $(cat "$dir/dist.log")"
    for made in "$dir"/build-dist-* "$dir/$value.partial"; do
        [ "$made" = "$dir/$folder" ] || [ ! -e "$made" ] || fail "$what: $made made before refusing"
    done
done
# A name make cannot pass whole (a space in it) is refused in one line, and
# no tree goes: not the one named, nor those its words would name.
number=$((number + 1))
dir="$work/case$number"
mkdir -p "$dir" && cp -a "$tree" "$dir/my build" && cp -a "$tree" "$dir/my" || fail "cannot copy $tree"
(cd "$dir" && make -s -C "$source_dir" clean BUILD="$dir/my build") >"$dir/clean.log" 2>&1 &&
    fail "a BUILD with a space: make clean went on: $(cat "$dir/clean.log")"
[ -f "$dir/my build/CMakeCache.txt" ] && [ -f "$dir/my/CMakeCache.txt" ] ||
    fail "a BUILD with a space: a tree went: $(cat "$dir/clean.log")"
[ "$(grep -c '^make clean: ' "$dir/clean.log")" = 1 ] && ! grep -q '^Removing' "$dir/clean.log" ||
    fail "a BUILD with a space: not one line of why: $(cat "$dir/clean.log")"

# The new release takes the place of the last one in DIST: the files its
# SHA256SUMS lists (and the folders they leave empty) go, the user's stay;
# a new artefact over a file of the user's stops it before anything goes.
# what | DIST's files before (name=content, the user's unlisted) | listed |
# exit | DIST's files after
place_cases=(
    "the last release replaced, the user's kept|old.zip=old web/index.html=old notes=mine sub/keep=mine|old.zip web/index.html|0|new.zip=new site/index.html=new notes=mine sub/keep=mine"
    "an empty DIST|||0|new.zip=new site/index.html=new"
    "a new artefact over the user's file|notes=mine new.zip=mine|notes|1|notes=mine new.zip=mine"
    "a list that names files outside DIST|notes=mine|../outside ./../outside|0|notes=mine new.zip=new site/index.html=new"
)
contents() {
    (cd "$1" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
        while read -r f; do printf '%s=%s ' "$f" "$(cat "$f")"; done)
}
for case in "${place_cases[@]}"; do
    IFS='|' read -r what before listed status after <<<"$case"
    number=$((number + 1))
    dir="$work/case$number"
    mkdir -p "$dir/dist" "$dir/new/site" && echo "the user's" >"$dir/outside"
    for entry in $before; do
        mkdir -p "$dir/dist/$(dirname "${entry%%=*}")" && echo "${entry#*=}" >"$dir/dist/${entry%%=*}"
    done
    for name in $listed; do
        echo "0000000000000000000000000000000000000000000000000000000000000000  $name"
    done >"$dir/sums"
    [ -z "$listed" ] || mv "$dir/sums" "$dir/dist/SHA256SUMS"
    echo new >"$dir/new/new.zip" && echo new >"$dir/new/site/index.html" &&
        (cd "$dir/new" && sha256sum new.zip site/index.html >SHA256SUMS)
    bash "$source_dir/packaging/dist_place.sh" "$dir/new" "$dir/dist" >"$dir/place.log" 2>&1
    got=$?
    [ $got = "$status" ] || fail "$what: exit code $got, not $status: $(cat "$dir/place.log")"
    [ "$(contents "$dir/dist")" = "$(for e in $after; do printf '%s ' "$e"; done | tr ' ' '\n' |
        LC_ALL=C sort | grep . | tr '\n' ' ')" ] ||
        fail "$what: DIST holds $(contents "$dir/dist"), not $after"
    [ "$(cat "$dir/outside")" = "the user's" ] || fail "$what: a file outside DIST went"
    if [ "$status" = 0 ]; then
        (cd "$dir/dist" && sha256sum -c --quiet SHA256SUMS) || fail "$what: SHA256SUMS is not the new one"
    else
        [ "$(grep -c '^make dist: ' "$dir/place.log")" = 1 ] || fail "$what: not one line: $(cat "$dir/place.log")"
    fi
done
rm -rf "$work"
echo "make clean: $((${#cases[@]} + 1)) cases; make dist: $((${#dist_cases[@]} + ${#place_cases[@]})) cases"
