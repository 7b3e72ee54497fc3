#!/usr/bin/env bash
# Writes tests/frames/reference.txt again from COMMIT's capture tool (built
# in Release in a temporary tree; this tree's frame_digests reads the
# pictures):
#
#   tests/frames/make_reference.sh COMMIT FRAME_DIGESTS
#
# e.g. tests/frames/make_reference.sh 456f516 build/tests/frame_digests
set -u
if [ $# -ne 2 ]; then
    echo "usage: tests/frames/make_reference.sh COMMIT FRAME_DIGESTS" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
commit=$1
digests=$(realpath "$2") || exit 2
full=$(git -C "$repo" rev-parse --verify --quiet "$commit^{commit}") || {
    echo "make_reference.sh: $commit is not a commit of $repo" >&2
    exit 2
}
tree=$(mktemp -d "${TMPDIR:-/tmp}/frames_reference.XXXXXX") || exit 2
trap 'rm -rf "$tree"' EXIT
build=$("$repo/bench/baseline_tree.sh" "$repo" "$full" "$tree" anemometer-capture) || exit 2
subject=$(git -C "$repo" log -1 --format=%s "$full" | cut -c1-60)
"$here/identical_frames.sh" record "$build/tools/anemometer-capture" "$digests" \
    "$here/reference.txt" \
    "commit $full (\"$subject...\"), Release; again: tests/frames/make_reference.sh ${full:0:7} FRAME_DIGESTS"
