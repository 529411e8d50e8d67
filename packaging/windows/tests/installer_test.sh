#!/usr/bin/env bash
# The Windows installer and zip as a technician meets them, under Wine on a
# virtual display (Xvfb), in a throw-away prefix. One step per call, so that
# ctest shows each on its own:
#   installer_test.sh build OUT               CPack's installer and zip from $VELMAR_WIN_BUILD into OUT
#   installer_test.sh install OUT DEVSIM      silent install; each program started from its
#                                             Start-menu entry, its window found by its caption,
#                                             one exchange on COM1 clicked as a user would, the
#                                             bytes checked by the far end (DEVSIM); what
#                                             velmar_event saves lands in the user's Documents;
#                                             then the silent uninstaller leaves nothing of ours
#                                             behind but the user's settings file
#   installer_test.sh uninstall OUT           the uninstaller run by hand asks whether to remove
#                                             the user's settings file: "No" keeps it, "Yes"
#                                             removes it
#   installer_test.sh plugins OUT             a program from the zip without its plugins
#                                             says what is missing and waits to be read
# Clicks go to the places the windows' control tables give (client-area
# pixels, see scripts/win-display.sh).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
PRODUCT="Velmar Service Tools"

fail() { printf 'FAIL: %s\n' "$*" >&2; status=1; }
die() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
say() { printf '%s\n' "$*"; }
status=0

the_one() {  # the_one OUT PATTERN: the single file OUT/PATTERN
    local files=("$1"/$2)
    [ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || die "no single $2 in $1"
    printf '%s\n' "${files[0]}"
}

# shellcheck source=../../../scripts/win-display.sh
. "$ROOT/scripts/win-display.sh"

step=${1:-}
# Run from the Linux build's tests, which know the Windows build only by
# VELMAR_WIN_BUILD (./run test sets it): without it there is nothing to test.
if [ -z "${VELMAR_WIN_BUILD:-}" ] && [ "$step" != "" ]; then
    echo "VELMAR_WIN_BUILD names no Windows build: skipped"
    exit 77
fi
case "$step" in
build)
    build=$VELMAR_WIN_BUILD out=$2
    rm -rf "$out"
    mkdir -p "$out"
    cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
    rm -rf "$out/_CPack_Packages"
    exe=$(the_one "$out" 'velmar-tools-*-win64.exe')
    zip=$(the_one "$out" 'velmar-tools-*-win64.zip')
    ls -l "$exe" "$zip"
    # The zip holds the programs, Qt and its plugins where Qt looks, the
    # runtime and the note on ports, in one folder.
    listing=$(unzip -Z1 "$zip")
    for f in velmar_event.exe velmar_set.exe cardbuf.exe pkl_set.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
             Qt6Charts.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_ru.qm \
             libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll COM-ports.txt; do
        grep -qx "[^/]*/$f" <<<"$listing" || fail "the zip has no $f"
    done
    # Nothing a program does not need: no test library, no offscreen platform.
    grep -qiE 'Qt6Test|qoffscreen|gtest' <<<"$listing" && fail "the zip carries test files"
    ;;

install)
    out=$2 devsim=$3
    installer=$(the_one "$out" 'velmar-tools-*-win64.exe')
    # Wine links the user's Documents to the home folder's: a home of the
    # test's own keeps what the programs write out of the machine's.
    export HOME=$(mktemp -d /tmp/velmar-home.XXXXXX)
    mkdir -p "$HOME/Documents"
    win_setup
    trap 'win_cleanup; rm -rf "$HOME"' EXIT
    say "installing $installer silently into a fresh prefix"
    win_wine "$installer" /S
    dir="$WINEPREFIX/drive_c/Program Files/$PRODUCT"
    menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$PRODUCT"
    for f in velmar_event.exe velmar_set.exe cardbuf.exe pkl_set.exe platforms/qwindows.dll Uninstall.exe; do
        [ -f "$dir/$f" ] || fail "not installed: $dir/$f"
    done
    [ -d "$menu" ] || die "no Start-menu folder $menu (per-machine install)"
    ls "$menu"

    # program, device, menu entry, caption, clicks (x,y ...), bytes the far end must get
    exchange() {
        local program=$1 device=$2 entry=$3 caption=$4 clicks=$5 want=$6 typed=${7:-}
        local lnk="$menu/$entry.lnk"
        [ -f "$lnk" ] || { fail "no Start-menu entry $entry"; return; }
        say "--- $entry ($program)"
        win_far_end "$program" "$devsim" --device "$device" || { fail "$program: no far end"; return; }
        # The shortcut as Explorer opens it; COM1 leads to the far end.
        VELMAR_WINE_COM1=$win_work/com1 win_wine start /unix "$lnk"
        local id xy got
        if ! id=$(win_window "$caption"); then
            fail "$program: no window \"$caption\""
            win_far_end_got "$program" >/dev/null
            return
        fi
        say "window \"$caption\": $(xdotool getwindowgeometry "$id" | tr '\n' ' ')"
        xdotool windowfocus --sync "$id" 2>/dev/null || true
        for xy in $clicks; do
            if [ "$xy" = type ]; then xdotool type --delay 50 "$typed"; sleep 0.3; continue; fi
            win_click "$id" "${xy%,*}" "${xy#*,}"
            sleep 2  # the exchange: milliseconds of line, and Wine's own time
        done
        # Closed as a user closes it (cardbuf sends its sign-off then).
        win_close "$id"
        win_gone "$caption" || fail "$program: the window did not close"
        sleep 1
        got=$(win_far_end_got "$program")
        if [ "$got" = "$want" ]; then say "far end got $got"; else fail "$program: far end got '$got', not '$want'"; fi
    }
    # The Start-menu entries start the programs in the user's Documents,
    # where a user may write (Wine has no access rights of its own, and the
    # test runs as root: that Program Files is closed to a standard user is
    # not shown here, only that nothing goes there).
    users="$WINEPREFIX/drive_c/users/$(id -un)"
    documents=$(realpath "$users/Documents")
    rm -f "$documents"/info_event*.txt
    # velmar_event: Connect (probe 't'), CE (event count 'q'), Save (file 1).
    exchange velmar_event terminal "Velmar Event Log" Halvex "152,116 68,196 61,284" 7471
    if [ -f "$documents/info_event1.txt" ]; then
        say "Save wrote C:\\users\\$(id -un)\\Documents\\info_event1.txt"
    else
        fail "Save from the Start-menu entry wrote no info_event1.txt into the user's Documents ($documents): $(find "$WINEPREFIX/drive_c" "$HOME" -name 'info_event*' | head -n 3)"
    fi
    [ -e "$dir/info_event1.txt" ] && fail "Save wrote into the program's folder $dir"
    # velmar_set: Connect (probe), Read Adr ('y').
    exchange velmar_set terminal "Velmar Terminal Setup" "Orvel/KR-TSM Setting" "130,88 130,206" 7479
    # cardbuf: Open, ReadID of card 1 (Modbus 01 04 3003 0008), then the closing write (01 06 3015 0001).
    exchange cardbuf cards "Velmar Card Buffers" cardbuf "405,36 48,188" 0104300300080ECC01063015000156CE
    # pkl_set: Открыть, address 1 typed into the yellow field, Чтение (01 04 0000 0004).
    exchange pkl_set sensor "Velmar Sensor Registers" "ПКЛ" "138,18 252,53 type 310,53" 010400000004F1C9 1

    # The user's settings, as the Ports dialog keeps them: a silent
    # uninstall keeps them (an interactive one asks).
    settings="$users/AppData/Roaming/Velmar/velmar-tools.ini"
    mkdir -p "$(dirname "$settings")"
    [ -f "$settings" ] || printf '[ports]\n' > "$settings"
    say "uninstalling"
    win_wine "$dir/Uninstall.exe" /S
    for i in $(seq 1 120); do [ -e "$dir" ] || break; sleep 0.5; done
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    [ -e "$dir" ] && fail "the uninstaller left $dir: $(find "$dir" | head)"
    [ -e "$menu" ] && fail "the uninstaller left $menu"
    [ -f "$settings" ] || fail "the silent uninstall removed the user's settings $settings"
    left=$(find "$WINEPREFIX/drive_c" \( -path "$(dirname "$settings")" -prune \) -o \
                \( -iname '*velmar*' -o -iname 'velmar_*.exe' -o -iname 'pkl_set*' -o -iname 'cardbuf*' \) -print | head)
    [ -z "$left" ] || fail "left in the prefix: $left"
    # The registry (the runner's own port pins aside).
    reg=$(grep -i -h 'velmar' "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg | grep -v 'velmar-com[0-9]' || true)
    [ -z "$reg" ] || fail "left in the registry: $reg"
    ;;

uninstall)
    out=$2
    installer=$(the_one "$out" 'velmar-tools-*-win64.exe')
    export HOME=$(mktemp -d /tmp/velmar-home.XXXXXX)
    mkdir -p "$HOME/Documents"
    win_setup
    trap 'win_cleanup; rm -rf "$HOME"' EXIT
    dir="$WINEPREFIX/drive_c/Program Files/$PRODUCT"
    settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Velmar/velmar-tools.ini"
    title="$PRODUCT Uninstall"  # the wizard's with a space after it, the box's without
    for answer in n y; do
        say "--- installed; the uninstaller run by hand, answered '$answer'"
        win_wine "$installer" /S
        [ -f "$dir/Uninstall.exe" ] || die "not installed: $dir"
        mkdir -p "$(dirname "$settings")"
        printf '[ports]\n' > "$settings"
        # Wine traces a message box's text (the msgbox channel).
        WINEDEBUG=-all,+msgbox win_wine "$dir/Uninstall.exe" >"$win_work/uninstall.out" 2>&1 &
        pid=$!
        id=$(win_window "$title ?") || die "no uninstaller window: $(tail -n 5 "$win_work/uninstall.out")"
        xdotool windowfocus --sync "$id" 2>/dev/null || true
        xdotool key Return  # the confirmation page's Uninstall
        # The question: a second window of the same title.
        box=
        for i in $(seq 1 60); do
            box=$(xdotool search --onlyvisible --name "^$title ?\$" 2>/dev/null | grep -vx "$id" | head -n 1 || true)
            [ -n "$box" ] && break
            sleep 0.5
        done
        [ -n "$box" ] || { fail "the uninstaller did not ask about the settings file"; break; }
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        xdotool key "$answer"
        for i in $(seq 1 120); do [ -e "$dir" ] || break; sleep 0.5; done
        [ -e "$dir" ] && fail "the uninstaller left $dir"
        xdotool windowfocus --sync "$id" 2>/dev/null || true
        xdotool key Return  # the last page's Close
        win_gone "$title ?" || fail "the uninstaller's window did not close"
        wait "$pid" || true
        grep -q 'velmar-tools.ini' "$win_work/uninstall.out" \
            || fail "the question does not name the settings file: $(grep -i msgbox "$win_work/uninstall.out" | head -n 3)"
        if [ "$answer" = n ]; then
            [ -f "$settings" ] && say "\"No\" kept $settings" || fail "\"No\" removed the settings file"
        else
            [ -e "$settings" ] && fail "\"Yes\" left the settings file"
            [ -e "$(dirname "$settings")" ] && fail "\"Yes\" left the settings folder"
            [ -e "$settings" ] || say "\"Yes\" removed it and its folder"
        fi
    done
    ;;

plugins)
    out=$2
    zip=$(the_one "$out" 'velmar-tools-*-win64.zip')
    win_setup
    mkdir -p "$win_work/unzipped"
    unzip -q "$zip" -d "$win_work/unzipped"
    top=$(ls -d "$win_work"/unzipped/*/)
    rm -rf "$top/platforms"
    say "velmar_event.exe without platforms/"
    # Wine traces the box's text (and Qt's words on the debugger's channel).
    WINEDEBUG=-all,+msgbox,+debugstr win_wine "$top/velmar_event.exe" >"$win_work/out" 2>&1 &
    pid=$!
    id=$(win_window velmar_event) || { cat "$win_work/out"; die "no message box: the program said nothing"; }
    kill -0 "$pid" 2>/dev/null || fail "the program did not wait for its message box to be read"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool key Return
    rc=0
    wait "$pid" || rc=$?
    # The box's text goes to the debugger's channel once it is read.
    grep -q "no Qt platform plugin could be initialized" "$win_work/out" || fail "the message names no platform plugin: $(cat "$win_work/out")"
    [ "$rc" -ne 0 ] || fail "the program ended with status 0 without its plugins"
    say "message box shown; status $rc after OK"
    ;;

*)
    sed -n '2,/^set -euo/p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
exit $status
