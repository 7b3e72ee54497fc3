#!/bin/bash
# Every release artefact from fresh build trees, into one folder:
#
#   anemometer_VERSION-1_amd64.deb              CPack's DEB, lintian clean
#   anemometer-VERSION-windows-x86_64.zip       the Windows programs (target
#   anemometer-VERSION-windows-i686.zip         windows-zip of each tree)
#   anemometer-web-VERSION.zip                  the page's static bundle,
#   anemometer-web-VERSION/                     and the same files unpacked
#   SHA256SUMS                                  of every file above
#
#   dist.sh DIST BUILD JOBS
#
# The trees are BUILD-dist-linux, -windows, -windows32 and -web, removed
# first. The folder is assembled beside DIST and put in its place only when
# complete: a failure leaves the previous DIST as it was and nothing half
# made (exit code 1, with what failed). In DIST only the files of the last
# run (those its SHA256SUMS lists) are replaced (dist_place.sh).
set -euo pipefail

dist=$1
build=$2
jobs=$3
partial=$dist.partial
started=$(date +%s)

fail() {
    echo "make dist: $*" >&2
    exit 1
}
finish() {
    local status=$?
    rm -rf "$partial" "$partial.sums"
    [ $status -eq 0 ] || echo "make dist: failed; $dist left as it was" >&2
}
trap finish EXIT

# Only what make dist made is removed: a tree holding the build trees'
# marker (or absent or empty), and a DIST holding its SHA256SUMS (or absent or empty).
# A variable naming a folder of the user's (DIST=~) never loses it.
if [ -e "$dist" ] || [ -L "$dist" ]; then
    [ ! -L "$dist" ] && [ -d "$dist" ] && { [ -f "$dist/SHA256SUMS" ] || [ -z "$(ls -A "$dist")" ]; } ||
        fail "$dist is not a folder make dist wrote (no SHA256SUMS in it): remove it or choose DIST="
fi
marker=.anemometer-build-tree
trees=("$build-dist-linux" "$build-dist-windows" "$build-dist-windows32" "$build-dist-web")
for tree in "${trees[@]}"; do
    if [ -e "$tree" ] || [ -L "$tree" ]; then
        [ ! -L "$tree" ] && [ -d "$tree" ] && { [ -f "$tree/$marker" ] || [ -z "$(ls -A "$tree")" ]; } ||
            fail "$tree is not a build tree of make dist (no $marker in it): remove or rename it"
    fi
done
for tree in "${trees[@]}"; do
    rm -rf -- "$tree"
    mkdir -p "$tree"
    echo "A build tree made by make dist; make clean removes it." >"$tree/$marker"
done
rm -rf "$partial"
mkdir -p "$partial"
version=$(sed -n 's/^project(anemometer VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project() line"

step() {
    echo "== $*"
}

step "Linux: the Debian package"
cmake -S . -B "$build-dist-linux" -DANEMOMETER_WINDOWS_TESTS=OFF -DANEMOMETER_BROWSER_TESTS=OFF \
    >"$partial/.linux.log" || fail "cannot configure $build-dist-linux: $(tail -n 5 "$partial/.linux.log")"
cmake --build "$build-dist-linux" -j "$jobs" --target anemometer anemometer-capture anemometer-inspect \
    anemometer_package_files
cpack -G DEB --config "$build-dist-linux/CPackConfig.cmake" -B "$build-dist-linux/cpack"
mv "$build-dist-linux/cpack/anemometer_$version"-*.deb "$partial/"
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$partial"/*.deb || fail "lintian found errors or warnings"
else
    echo "lintian is not installed: the package is not checked (Debian package lintian)"
fi

for arch in x86_64 i686; do
    tree=$build-dist-windows
    [ $arch = x86_64 ] || tree=$build-dist-windows32
    step "Windows $arch: the zip"
    cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-$arch.cmake \
        >"$partial/.windows.log" || fail "cannot configure $tree: $(tail -n 5 "$partial/.windows.log")"
    cmake --build "$tree" -j "$jobs" --target windows-zip
    zip=$tree/anemometer-$version-windows-$arch.zip
    [ -f "$zip" ] || fail "the windows-zip target wrote no $zip"
    cp "$zip" "$partial/"
done

step "Web: the static bundle"
NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B "$build-dist-web" -DCMAKE_BUILD_TYPE=Release \
    >"$partial/.web.log" || fail "cannot configure $build-dist-web: $(tail -n 5 "$partial/.web.log")"
NODE_PATH=/usr/share/nodejs cmake --build "$build-dist-web" -j "$jobs" --target web-zip
cp "$build-dist-web/anemometer-web-$version.zip" "$partial/"
(cd "$partial" && cmake -E tar xf "anemometer-web-$version.zip")
[ -f "$partial/anemometer-web-$version/index.html" ] || fail "the web zip holds no index.html"

rm -f "$partial"/.*.log
files=$(cd "$partial" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
(cd "$partial" && xargs sha256sum <<<"$files" >"../$(basename "$partial").sums" &&
    mv "../$(basename "$partial").sums" SHA256SUMS)
bash "$(dirname "$0")/dist_place.sh" "$partial" "$dist"

echo "== $dist/ ($(($(date +%s) - started)) s):"
(cd "$dist" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs ls -l | awk '{printf "%10d  %s\n", $5, $9}')
