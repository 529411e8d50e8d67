#!/usr/bin/env bash
# Redraws docs/*_win.png: the four windows as Windows draws them. Each
# program of the Windows build (build-win/bin) runs under Wine on a virtual
# display with the windows platform, against the simulator of the Linux
# build (build/bin/devsim) on COM1, through a short session clicked as a
# technician would; then its window is captured.
#   scripts/win-screenshots.sh [OUT_DIR]        (default: docs/)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=${1:-$ROOT/docs}
BIN=$ROOT/build-win/bin
DEVSIM=$ROOT/build/bin/devsim
for f in "$BIN/velmar_event.exe" "$DEVSIM"; do
    [ -x "$f" ] || [ -f "$f" ] || { echo "no $f: build build-win (with Qt for Windows) and build first" >&2; exit 1; }
done
# shellcheck source=win-display.sh
. "$ROOT/scripts/win-display.sh"
win_setup

# shot PROGRAM CAPTION "DEVSIM ARGS" "CLICKS" [TYPED]: CLICKS are x,y pairs,
# "type" (types TYPED), "all" (selects the focused edit's text) or "wait:S".
shot() {
    local program=$1 caption=$2 simargs=$3 clicks=$4 typed=${5:-} id step
    echo "==> $program"
    # shellcheck disable=SC2086
    win_far_end "$program" "$DEVSIM" $simargs
    (cd "$win_work" && VELMAR_WINE_COM1=$win_work/com1 win_wine "$BIN/$program.exe" >/dev/null 2>&1 &)
    id=$(win_window "$caption") || { echo "no window \"$caption\"" >&2; exit 1; }
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    for step in $clicks; do
        case "$step" in
        type) xdotool type --delay 50 "$typed" ;;
        all) xdotool key ctrl+a ;;
        wait:*) sleep "${step#wait:}" ;;
        *) win_click "$id" "${step%,*}" "${step#*,}"; sleep 1.5 ;;
        esac
    done
    sleep 1
    import -window "$id" "$OUT/${program}_win.png"
    win_close "$id"
    win_gone "$caption" || true
    win_far_end_got "$program" >/dev/null
    echo "    $OUT/${program}_win.png"
}

cp "$ROOT/velmar_set/demo/kr_info_1.txt" "$win_work/"
# Connect, ReadTime, Read Event.
shot velmar_event Halvex "--device terminal --events 40" "152,116 52,156 100,236 wait:4"
# ReadFile (kr_info_1.txt in the working folder), Connect, Read Adr, Ver.
shot velmar_set "Orvel/KR-TSM Setting" "--device terminal" "46,146 130,88 130,206 794,44"
# Open, eight cards, ReadID, polling card 2 for a few seconds.
shot cardbuf cardbuf "--device cards" "405,36 40,154 all type 48,188 48,364 wait:4" 8
# Открыть, Поиск (the sensor at 3), Чтение.
shot pkl_set "ПКЛ" "--device sensor --address 3" "138,18 310,19 wait:4 310,53"
