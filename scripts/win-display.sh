# Sourced by the scripts that drive the Windows programs under Wine on a
# virtual display (packaging/windows/tests/installer_test.sh,
# scripts/win-screenshots.sh): a display and a scratch folder of their own,
# windows found by their captions, clicks at client-area pixels.
# Without a window manager Wine's X window of a program is its client area,
# so the pixels are those of the windows' control tables.

WIN_RUNNER=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-run.sh
win_work=
win_xvfb=

win_cleanup() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
    [ -n "$win_xvfb" ] && kill "$win_xvfb" 2>/dev/null || true
    [ -n "$win_work" ] && rm -rf "$win_work"
    return 0
}

# A scratch folder, an Xvfb display and a fresh Wine prefix in the folder.
win_setup() {
    win_work=$(mktemp -d /tmp/velmar-win.XXXXXX)
    trap win_cleanup EXIT
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$win_work/display" >/dev/null 2>&1 &
    win_xvfb=$!
    local i
    for i in $(seq 1 100); do [ -s "$win_work/display" ] && break; sleep 0.1; done
    [ -s "$win_work/display" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(cat "$win_work/display")"
    export WINEPREFIX=$win_work/prefix
    export VELMAR_WINE_DISPLAY=1
    # The programs as a user starts them: the windows platform, Qt's plugins
    # from beside them and nowhere else.
    unset QT_QPA_PLATFORM QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH
}

# wine, through the runner: the prefix's COM ports pinned and checked first.
win_wine() { "$WIN_RUNNER" "$@"; }

# The id of the visible window whose title is exactly $1, waited for (60 s).
win_window() {
    local i id
    for i in $(seq 1 120); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { printf '%s\n' "$id"; return 0; }
        sleep 0.5
    done
    return 1
}

# Waits until no visible window has the title $1 (30 s).
win_gone() {
    local i
    for i in $(seq 1 60); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.5
    done
    return 1
}

# win_click WINDOW X Y: a left click at client-area pixel X,Y.
win_click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}

# win_close WINDOW: Alt+F4 as a user closes it (the program's closing handler runs).
win_close() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
}

# win_far_end NAME DEVSIM ARGS...: the simulator on a pseudo-terminal reachable
# as $win_work/com1, logging what it gets to $win_work/NAME.log; its pid in win_sim.
win_far_end() {
    local name=$1 devsim=$2
    shift 2
    rm -f "$win_work/com1" "$win_work/$name.log"
    "$devsim" "$@" --link "$win_work/com1" --log "$win_work/$name.log" >"$win_work/$name.devsim" 2>&1 &
    win_sim=$!
    local i
    for i in $(seq 1 100); do [ -L "$win_work/com1" ] && return 0; sleep 0.1; done
    echo "the simulator did not start: $(cat "$win_work/$name.devsim")" >&2
    return 1
}

# Stops the far end; prints the bytes it got, in hex without spaces.
# Called as $(win_far_end_got NAME), in a subshell, where `wait` cannot wait
# for the simulator: its log is written as it stops, so wait for it to go.
win_far_end_got() {
    kill -TERM "$win_sim" 2>/dev/null || true
    wait "$win_sim" 2>/dev/null || true
    local i
    for i in $(seq 1 100); do kill -0 "$win_sim" 2>/dev/null || break; sleep 0.1; done
    [ -f "$win_work/$1.log" ] || { echo "the simulator left no log: $(cat "$win_work/$1.devsim")" >&2; return 1; }
    cut -c15- "$win_work/$1.log" | tr -d ' \n'
}
