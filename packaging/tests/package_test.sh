#!/usr/bin/env bash
# The Debian package as a new user meets it. One step per call, so that ctest
# shows each on its own:
#   package_test.sh build BUILD_DIR OUT_DIR   make the .deb from BUILD_DIR into OUT_DIR
#   package_test.sh lintian OUT_DIR           Debian's checks: no errors
#   package_test.sh desktop OUT_DIR           the menu entries and the metainfo validate
#   package_test.sh install OUT_DIR           unpacked into a scratch root: every menu
#                                             entry's program and icon is there, every
#                                             program starts, the command lines behave, and
#                                             the README and its pages are there
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$*" >&2; status=1; }
status=0

the_deb() {  # the one package in OUT_DIR
    local debs=("$1"/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single .deb in $1" >&2; exit 1; }
    printf '%s\n' "${debs[0]}"
}

unpack() {  # unpack DEB: a scratch root, removed on exit
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$1" "$root"
}

step=${1:-}
case "$step" in
build)
    build=$2 out=$3
    rm -rf "$out"
    mkdir -p "$out"
    # Its own package directory, so that a ./run package alongside is not disturbed.
    cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
    rm -rf "$out/_CPack_Packages"
    deb=$(the_deb "$out")
    echo "built $deb"
    dpkg-deb --info "$deb"
    ;;

lintian)
    deb=$(the_deb "$2")
    # Errors fail; warnings and notes are shown.
    lintian --fail-on error --display-info "$deb" || status=1
    ;;

desktop)
    deb=$(the_deb "$2")
    unpack "$deb"
    apps=("$root"/usr/share/applications/*.desktop)
    [ ${#apps[@]} -eq 4 ] || fail "expected 4 menu entries, found ${#apps[@]}"
    for entry in "${apps[@]}"; do
        desktop-file-validate "$entry" || fail "desktop-file-validate $(basename "$entry")"
    done
    for info in "$root"/usr/share/metainfo/*.xml; do
        appstreamcli validate --no-net --pedantic "$info" || fail "appstreamcli validate $(basename "$info")"
    done
    ;;

install)
    deb=$(the_deb "$2")
    unpack "$deb"
    unset LD_LIBRARY_PATH
    bin=$root/usr/bin
    value() { sed -n "s/^$1=//p" "$2" | head -n 1; }
    for entry in "$root"/usr/share/applications/*.desktop; do
        name=$(basename "$entry")
        exe=$(value Exec "$entry" | cut -d' ' -f1)
        icon=$(value Icon "$entry")
        [ "$(value Terminal "$entry")" = false ] || fail "$name: Terminal is not false"
        # Exec names a program found on PATH, and the package installs it there.
        case "$exe" in */*) fail "$name: Exec $exe is a path" ;; esac
        [ -x "$bin/$exe" ] || fail "$name: Exec $exe is not an installed program"
        [ "$(value TryExec "$entry")" = "$exe" ] || fail "$name: TryExec differs from Exec"
        [ -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$name: no icon $icon"
        [ -s "$root/usr/share/man/man1/$exe.1.gz" ] || fail "$name: no manual page for $exe"
        echo "$name: $exe, icon $icon"
    done

    # The README and its pages are there, their links hold where they are
    # installed, and every page a manual page names is one of them.
    doc=/usr/share/doc/velmar-tools
    [ -s "$root$doc/README.md" ] || fail "no $doc/README.md"
    "$(dirname "$0")/doc_links_test.sh" "$root$doc" || fail "the installed pages' links do not hold"
    named=$(zcat "$root"/usr/share/man/man1/*.1.gz | sed 's/\\-/-/g' | grep -o "$doc/[^ ]*" | sort -u)
    [ -n "$named" ] || fail "no manual page names an installed page"
    for page in $named; do
        [ -s "$root$page" ] || fail "a manual page names $page, which is not installed"
    done

    for exe in velmar_event velmar_set cardbuf pkl_set devsim velmar; do
        [ -x "$bin/$exe" ] || { fail "$exe not installed"; continue; }
        if ldd "$bin/$exe" | grep -q 'not found'; then
            fail "$exe: libraries not found without LD_LIBRARY_PATH"; ldd "$bin/$exe" >&2
        fi
    done

    # The command line answers without a display: a platform that needs one
    # and no display to find would abort the program if it made a window.
    run() {  # run WANTED_STATUS STREAM_THAT_MUST_HAVE_TEXT PROGRAM ARGS...
        local want=$1 stream=$2; shift 2
        local out err st=0
        out=$(mktemp) err=$(mktemp)
        env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$@" >"$out" 2>"$err" || st=$?
        [ "$st" -eq "$want" ] || fail "$(basename "$1") ${*:2}: status $st, wanted $want: $(head -c 300 "$err")"
        case "$stream" in
            out) [ -s "$out" ] && [ ! -s "$err" ] || fail "$(basename "$1") ${*:2}: wanted standard output only" ;;
            err) [ -s "$err" ] && [ ! -s "$out" ] || fail "$(basename "$1") ${*:2}: wanted standard error only" ;;
        esac
        LAST_OUT=$(cat "$out")
        rm -f "$out" "$err"
    }
    declare -A own=([velmar_event]=2.41 [velmar_set]=1.93 [cardbuf]=1.07 [pkl_set]=1.07)
    suite=$(dpkg-deb -f "$deb" Version)
    for exe in velmar_event velmar_set cardbuf pkl_set; do
        run 0 out "$bin/$exe" --version
        [ "$LAST_OUT" = "$exe ${own[$exe]}"$'\n'"Velmar service tools $suite" ] || fail "$exe --version said: $LAST_OUT"
        run 0 out "$bin/$exe" --help
        case "$LAST_OUT" in "usage: $exe "*) ;; *) fail "$exe --help said: $LAST_OUT" ;; esac
        run 2 err "$bin/$exe" --help --version
        run 2 err "$bin/$exe" --version --version
        run 2 err "$bin/$exe" --frobnicate
        run 2 err "$bin/$exe" stray
        run 2 err "$bin/$exe" --line-log
    done
    run 0 out "$bin/devsim" --version
    [ "$LAST_OUT" = "devsim $suite" ] || fail "devsim --version said: $LAST_OUT"
    run 0 out "$bin/devsim" --help
    run 0 out "$bin/velmar" --version
    [ "$LAST_OUT" = "velmar $suite" ] || fail "velmar --version said: $LAST_OUT"
    run 0 out "$bin/velmar" --help
    run 2 err "$bin/velmar" --frobnicate
    # No Qt: the command line starts on a machine without a display or its libraries.
    if ldd "$bin/velmar" | grep -qi 'libQt'; then fail "velmar links Qt"; fi
    [ -s "$root/usr/share/bash-completion/completions/velmar" ] || fail "no bash completion for velmar"

    # Each program starts and keeps running until it is stopped, with no
    # port behind any COMn and one that is a simulated device.
    work=$(mktemp -d)
    "$bin/devsim" --device sensor --link "$work/com1" >"$work/devsim.log" 2>&1 &
    sim=$!
    for _ in $(seq 50); do [ -e "$work/com1" ] && break; sleep 0.1; done
    for exe in velmar_event velmar_set cardbuf pkl_set; do
        st=0
        (cd "$work" && env QT_QPA_PLATFORM=offscreen IO6_COM1="$work/com1" timeout 1.5 "$bin/$exe") \
            >"$work/$exe.log" 2>&1 || st=$?
        # 124: still running when the time was up, as a window waiting for its user is.
        [ "$st" -eq 124 ] || { fail "$exe ended by itself with status $st"; cat "$work/$exe.log" >&2; }
        echo "$exe started and ran"
    done
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    rm -rf "$work"
    ;;

*)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
exit $status
