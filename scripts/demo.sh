#!/usr/bin/env bash
# Starts the simulator with the device a program talks to, points COM1 at it
# and opens the program. Without a display the program's demo session runs
# headless instead and prints what it showed.
#   scripts/demo.sh [velmar_event|velmar_set|cardbuf|pkl_set|devsim]
# Each program folder has demo/setup.sh, sourced here with WORKDIR set; it
# sets DEVSIM_ARGS (the simulator's options) and may put files into WORKDIR.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BIN="$ROOT/build/bin"

prog=${1:-}
if [ -z "$prog" ]; then
    for p in velmar_event pkl_set velmar_set cardbuf; do
        [ -x "$BIN/$p" ] && { prog=$p; break; }
    done
    prog=${prog:-devsim}
fi

WORKDIR="$ROOT/out/demo-$prog"
mkdir -p "$WORKDIR"
DEVSIM_ARGS=(--device terminal)
if [ "$prog" != devsim ]; then
    if [ ! -f "$ROOT/$prog/demo/setup.sh" ]; then
        echo "demo: no program named $prog (velmar_event, velmar_set, cardbuf, pkl_set, devsim)" >&2
        exit 2
    fi
    # shellcheck source=/dev/null
    source "$ROOT/$prog/demo/setup.sh"
fi

LINK="$WORKDIR/COM1"
rm -f "$LINK"
"$BIN/devsim" "${DEVSIM_ARGS[@]}" --link "$LINK" --log "$WORKDIR/line.log" &
SIM=$!
trap 'kill $SIM 2>/dev/null; wait $SIM 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -L "$LINK" ] && break; sleep 0.05; done
[ -L "$LINK" ] || { echo "demo: the simulator did not start" >&2; exit 1; }
export IO6_COM1="$LINK"

if [ "$prog" = devsim ]; then
    echo
    echo "The simulator plays the terminal on $LINK."
    echo "Run a program with IO6_COM1=$LINK and choose Com1, or press Ctrl-C to stop."
    echo "What it receives is logged to $WORKDIR/line.log when it stops."
    wait $SIM
    exit 0
fi

cd "$WORKDIR"
has_display() {
    [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
    [ -n "${DISPLAY:-}" ] || return 1
    # A DISPLAY that names no running server is no display.
    command -v xdpyinfo >/dev/null 2>&1 && { xdpyinfo >/dev/null 2>&1; return $?; }
    return 0
}
if has_display && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    echo "demo: $prog on Com1 (the simulator at $LINK); working directory $WORKDIR"
    "$BIN/$prog"
else
    echo "demo: no display here; running the $prog session headless instead"
    QT_QPA_PLATFORM=offscreen "$BIN/${prog}_demo"
fi
