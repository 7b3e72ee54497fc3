#!/bin/bash
# The Debian package as a user gets it: made by CPack from the build tree,
# unpacked with dpkg-deb -x into a root of its own, and its programs run from
# there.
#
#   deb.sh build BUILD_DIR OUT_DIR        the .deb into OUT_DIR, unpacked in
#                                         OUT_DIR/root (the others' fixture)
#   deb.sh lintian OUT_DIR                no error and no warning from lintian
#   deb.sh contents OUT_DIR               the files where Debian expects them
#   deb.sh capture OUT_DIR BUILD_CAPTURE  the packaged capture tool's frames
#                                         equal the build tree's, and --version
#   deb.sh window OUT_DIR                 started as its desktop entry says,
#                                         under Xvfb: the window, its class
#                                         as the entry names it, Alt+F4, exit 0
#   deb.sh inspect OUT_DIR                the packaged inspector's manual
#                                         examples and bad traces
#                                         (tests/tools/replay_examples.sh)
#   deb.sh install BUILD_DIR OUT_DIR      cmake --install with another prefix
#                                         and DESTDIR: the package's files,
#                                         all under DESTDIR/PREFIX
#
# Exit 77 (skipped) when the machine lacks what a case needs.
set -u

how=$1
fail() {
    echo "FAIL ($how): $*" >&2
    exit 1
}
skip() {
    echo "SKIP ($how): $*"
    exit 77
}

case $how in
build)
    build=$2
    out=$3
    command -v cpack >/dev/null || skip "cpack is not installed (Debian package cmake)"
    command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is not installed (dpkg-dev)"
    rm -rf "$out"
    mkdir -p "$out"
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1 ||
        fail "cpack failed: $(tail -n 20 "$out/cpack.log")"
    debs=("$out"/cpack/*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        fail "cpack wrote no single .deb: ${debs[*]}"
    fi
    mv "${debs[0]}" "$out/"
    dpkg-deb -x "$out/$(basename "${debs[0]}")" "$out/root" || fail "dpkg-deb -x failed"
    echo "PASS ($how): $(basename "${debs[0]}") unpacked in $out/root"
    ;;

lintian)
    out=$2
    command -v lintian >/dev/null || skip "lintian is not installed (Debian package lintian)"
    # Errors and warnings fail. (The tags the package overrides say why in
    # its override file; with --show-overrides this lintian exits 2 even on a
    # clean package, so they are not listed here.)
    lintian --fail-on error,warning "$out"/*.deb >"$out/lintian.log" 2>&1
    status=$?
    grep -v "^running with root privileges" "$out/lintian.log"
    [ $status -eq 0 ] || fail "lintian exit code $status"
    ! grep -q "^[EW]: " "$out/lintian.log" || fail "lintian reported errors or warnings"
    echo "PASS ($how): no error, no warning"
    ;;

contents)
    out=$2
    root=$out/root
    deb=$(echo "$out"/*.deb)
    [ -d "$root" ] || fail "no unpacked package at $root"
    for tool in file readelf man gzip convert; do
        command -v $tool >/dev/null || fail "$tool is not installed"
    done
    # What must be there, and what each must be.
    while read -r path what; do
        [ -e "$root/$path" ] || fail "$path is missing"
        desc=$(file -b "$root/$path")
        case $what in
        program)
            [ -x "$root/$path" ] || fail "$path is not executable"
            [[ $desc == ELF*", stripped"* ]] || fail "$path is not a stripped ELF program: $desc"
            if readelf -d "$root/$path" | grep -qE "RPATH|RUNPATH"; then
                fail "$path looks for libraries in a build folder: $(readelf -d "$root/$path" | grep -E "RPATH|RUNPATH")"
            fi
            ;;
        icon*)
            size=${what#icon}
            [[ $desc == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
                fail "$path is not a ${size}x$size RGBA PNG: $desc"
            # The model on a transparent background: the corners clear, and
            # about a fifth of the square covered (0.22 when made), neither
            # nothing nor the whole frame.
            corner=$(convert "$root/$path" -format "%[pixel:p{0,0}]" info:)
            [ "$corner" = "srgba(0,0,0,0)" ] || fail "$path: the corner is $corner, not clear"
            cover=$(convert "$root/$path" -alpha extract -format "%[fx:mean]" info:)
            awk -v c="$cover" 'BEGIN { exit !(c > 0.1 && c < 0.5) }' ||
                fail "$path: the model covers $cover of the square"
            ;;
        man)
            # Rendered without a warning from groff, with its sections.
            page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/$path" 2>"$out/man.err") ||
                fail "man cannot render $path"
            [ ! -s "$out/man.err" ] || fail "$path: $(cat "$out/man.err")"
            for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES; do
                grep -q "^$section" <<<"$page" || fail "$path has no $section section"
            done
            ;;
        gzip)
            gzip -t "$root/$path" || fail "$path is not gzip data"
            ;;
        copyright)
            head -n 1 "$root/$path" |
                grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
                fail "$path is not in the machine-readable format"
            ;;
        text)
            [[ $desc == *text* ]] || fail "$path is not text: $desc"
            ;;
        esac
    done <<'LIST'
usr/bin/anemometer program
usr/bin/anemometer-capture program
usr/bin/anemometer-inspect program
usr/share/applications/anemometer.desktop text
usr/share/icons/hicolor/16x16/apps/anemometer.png icon16
usr/share/icons/hicolor/32x32/apps/anemometer.png icon32
usr/share/icons/hicolor/48x48/apps/anemometer.png icon48
usr/share/icons/hicolor/256x256/apps/anemometer.png icon256
usr/share/man/man1/anemometer.1.gz man
usr/share/man/man1/anemometer-capture.1.gz man
usr/share/man/man1/anemometer-inspect.1.gz man
usr/share/doc/anemometer/copyright copyright
usr/share/doc/anemometer/changelog.Debian.gz gzip
usr/share/lintian/overrides/anemometer text
LIST
    # Nothing outside /usr, and no folder but those it shares with others
    # without files of its own.
    stray=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
    [ -z "$stray" ] || fail "files outside /usr: $stray"
    # The changelog's entry is this version; the dependencies are computed.
    version=$(dpkg-deb -f "$deb" Version)
    zcat "$root/usr/share/doc/anemometer/changelog.Debian.gz" | head -n 1 |
        grep -q "^anemometer ($version) " || fail "changelog.Debian's first entry is not $version"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libc6 libsdl2-2.0-0 libstdc++6; do
        grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    echo "PASS ($how): $(dpkg-deb -f "$deb" Package) $version, Depends: $depends"
    ;;

capture)
    out=$2
    reference=$3
    program=$out/root/usr/bin/anemometer-capture
    [ -x "$program" ] || fail "no packaged capture tool at $program"
    got=$("$program" --version) || fail "--version failed"
    want=$("$reference" --version) || fail "the build tree's --version failed"
    [ "$got" = "$want" ] || fail "--version says \"$got\", the build tree's \"$want\""
    mkdir -p "$out/frames"
    # Frame, keys: the packaged tool draws what the build tree's draws.
    while read -r frame keys; do
        name=$out/frames/f$frame${keys:+-${keys//[*,]/_}}
        args=(--frame "$frame")
        [ -z "$keys" ] || args+=(--keys "$keys")
        "$program" "${args[@]}" --out "$name-package.png" || fail "frame $frame: exit code $?"
        "$reference" "${args[@]}" --out "$name-build.png" || fail "frame $frame: build tree's exit code $?"
        cmp -s "$name-package.png" "$name-build.png" ||
            fail "frame $frame${keys:+ keys $keys}: the packaged tool's picture differs ($name-*.png)"
    done <<'LIST'
0
15
90 F2
40 F5,PGUP*10
LIST
    echo "PASS ($how): $got; frames 0, 15, 90 (F2), 40 (F5, PGUP*10) equal the build tree's"
    ;;

inspect)
    out=$2
    bin=$out/root/usr/bin
    [ -x "$bin/anemometer-inspect" ] || fail "no packaged inspector at $bin/anemometer-inspect"
    bash "$(dirname "$0")/../tools/replay_examples.sh" "$out/inspect" "$bin/anemometer-capture" \
        "$bin/anemometer-inspect" || fail "the packaged inspector"
    echo "PASS ($how): the packaged inspector runs its manual's examples"
    ;;

window)
    out=$2
    root=$out/root
    entry=$root/usr/share/applications/anemometer.desktop
    command -v Xvfb >/dev/null || skip "Xvfb is not installed"
    for tool in xdotool xwininfo xprop; do
        command -v $tool >/dev/null || fail "$tool is not installed"
    done
    [ -f "$entry" ] || fail "no desktop entry at $entry"
    field() { sed -n "s/^$1=//p" "$entry"; }
    title=$(field Name)
    exec_line=$(field Exec)
    wm_class=$(field StartupWMClass)
    if [ -z "$title" ] || [ -z "$exec_line" ] || [ -z "$wm_class" ]; then
        fail "the desktop entry lacks Name, Exec or StartupWMClass"
    fi
    work=$(mktemp -d)
    xvfb_pid=
    program_pid=
    # shellcheck source=../x11.sh
    . "$(dirname "$0")/../x11.sh"
    trap x11_cleanup EXIT
    x11_start_display
    # As a menu starts it: the entry's command, found on PATH (the package's
    # /usr/bin first), without a terminal.
    # shellcheck disable=SC2086
    PATH="$root/usr/bin:$PATH" $exec_line </dev/null >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    window=
    x11_wait_for_window "$program_pid" 10 # sets window
    class=$(xprop -id "$window" WM_CLASS) || fail "no WM_CLASS on the window"
    [[ $class == *"\"$wm_class\"" ]] ||
        fail "the window's class is $class; the entry's StartupWMClass is $wm_class"
    xdotool windowfocus --sync "$window" || fail "cannot focus the window"
    xdotool key --clearmodifiers alt+F4 || fail "xdotool cannot type Alt+F4"
    for _ in $(seq 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program was still running 10 s after Alt+F4"
    wait "$program_pid"
    status=$?
    program_pid=
    [ $status -eq 0 ] || fail "exit code $status, expected 0; stderr: $(cat "$work/stderr")"
    echo "PASS ($how): \"$title\" from the entry's Exec=$exec_line, $class, Alt+F4, exit code 0"
    ;;

install)
    build=$2
    out=$3
    dest=$out/destdir
    prefix=/opt/anemometer
    [ -d "$out/root/usr" ] || fail "no unpacked package at $out/root"
    rm -rf "$dest"
    DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$out/install.log" 2>&1 ||
        fail "cmake --install failed: $(tail -n 5 "$out/install.log")"
    stray=$(cd "$dest" && find . ! -type d ! -path ".$prefix/*")
    [ -z "$stray" ] || fail "installed outside DESTDIR$prefix: $stray"
    listing() { (cd "$1" && find . ! -type d | LC_ALL=C sort); }
    difference=$(diff <(listing "$dest$prefix") <(listing "$out/root/usr")) ||
        fail "the install and the package hold different files: $difference"
    got=$("$dest$prefix/bin/anemometer-capture" --version) || fail "the installed tool does not run"
    echo "PASS ($how): $(listing "$dest$prefix" | wc -l) files in DESTDIR$prefix, as in the package; $got"
    ;;

*)
    fail "unknown case (build, lintian, contents, capture, inspect, window, install)"
    ;;
esac
