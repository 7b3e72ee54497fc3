#!/usr/bin/env bash
# Builds a commit of this clone's own history in Release, in a tree of its
# own, for comparisons against it (the interleaved frame run of make bench,
# the frame digests of tests/frames):
#
#   baseline_tree.sh REPO COMMIT TREE TARGET...
#
# unpacks COMMIT's files (git archive) into TREE/source, configures
# TREE/build in Release and builds the TARGETs there; a tree already holding
# that commit is only brought up to date. Prints TREE/build on success.
# Exit codes: 0 built, 3 COMMIT is not in REPO's history (no git, or a
# source tarball: one line says so), 1 the build failed (its log is named).
set -u
if [ $# -lt 4 ]; then
    echo "usage: baseline_tree.sh REPO COMMIT TREE TARGET..." >&2
    exit 2
fi
repo=$1
commit=$2
tree=$3
shift 3

full=$(git -C "$repo" rev-parse --verify --quiet "$commit^{commit}" 2>/dev/null)
if [ -z "$full" ]; then
    echo "commit $commit is not in the history of $repo (no git history here, e.g. a source tarball)" >&2
    exit 3
fi
mkdir -p "$tree" || exit 1
source_dir="$tree/source"
if [ "$(cat "$tree/source.commit" 2>/dev/null)" != "$full" ]; then
    rm -rf "$source_dir" "$tree/build" "$tree/source.commit"
    mkdir -p "$source_dir" || exit 1
    if ! git -C "$repo" archive "$full" | tar -x -C "$source_dir"; then
        echo "baseline_tree.sh: git archive $full failed" >&2
        exit 1
    fi
    echo "$full" >"$tree/source.commit"
fi
log="$tree/build.log"
if ! { cmake -S "$source_dir" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$tree/build" -j "${JOBS:-2}" --target "$@"; } >"$log" 2>&1; then
    echo "baseline_tree.sh: building $commit failed; see $log" >&2
    exit 1
fi
echo "$tree/build"
