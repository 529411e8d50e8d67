#!/usr/bin/env bash
# Runs every benchmark that is built; each prints its own figures. Then,
# where the Windows build is there (./run test makes it), the Windows
# programs' start under Wine beside a bare Qt window's.
#   VELMAR_WIN_START_RUNS=N   starts timed per program (default 7)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
status=0
# The Windows link's far-end bench plays the Windows build's case program.
cases=$ROOT/build-win/bin/io6_win_link_cases.exe
if [ -z "${IO6_WIN_CASES:-}" ] && [ -f "$cases" ]; then
    export IO6_WIN_CASES=$cases
fi
for b in "$ROOT"/build/bin/*_bench; do
    [ -x "$b" ] || continue
    echo "==> $(basename "$b")"
    "$b" "$@" || status=1
done

# From the start of the process to its window on the screen: each program
# as a user starts it (the windows platform, on a virtual display, in a fresh
# Wine prefix), beside a bare Qt Widgets window built with the same Qt for
# Windows. Wine's server is kept up across the runs, and one unmeasured
# round warms the system's file cache, so what differs is the program's own
# start. The median of the runs, and its ratio to the bare
# window's (goal: at most 1.20).
windows_start() {
    local bin=$ROOT/build-win/bin
    if [ ! -x "$bin/bare_window.exe" ]; then
        echo "==> Windows start: skipped (no build-win/bin/bare_window.exe; ./run test builds it)"
        return 0
    fi
    local tool
    for tool in Xvfb xdotool wineserver; do
        command -v "$tool" >/dev/null || { echo "==> Windows start: skipped (no $tool)"; return 0; }
    done
    echo "==> Windows start under Wine (to the window, median of ${VELMAR_WIN_START_RUNS:-7})"
    (
        # shellcheck source=win-display.sh
        . "$ROOT/scripts/win-display.sh"
        win_setup
        cd "$win_work"
        win_wine "$bin/bare_window.exe" >/dev/null 2>&1 &  # makes the prefix; keeps the server up
        pid=$!
        win_window "bare window" >/dev/null && win_close "$(win_window "bare window")"
        wait "$pid" || true
        # start_ms EXE CAPTION: milliseconds from the start to a visible window of that caption
        start_ms() {
            local t0 t1 id pid
            t0=$(date +%s%N)
            win_wine "$bin/$1" >/dev/null 2>&1 &
            pid=$!
            until id=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1) && [ -n "$id" ]; do
                sleep 0.005
                if [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt 60000 ]; then echo "no window \"$2\"" >&2; return 1; fi
            done
            t1=$(date +%s%N)
            win_close "$id"
            win_gone "$2" || kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            echo $(( (t1 - t0) / 1000000 ))
        }
        median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
        runs=${VELMAR_WIN_START_RUNS:-7}
        entries=("bare_window.exe|bare window" "velmar_event.exe|Halvex" "velmar_set.exe|Orvel/KR-TSM Setting"
                 "cardbuf.exe|cardbuf" "pkl_set.exe|ПКЛ")
        declare -A times
        # Round by round, each program once a round, so that the machine's
        # drifting load falls on all of them alike; the first round warms up.
        for round in $(seq 0 "$runs"); do
            for entry in "${entries[@]}"; do
                t=$(start_ms "${entry%%|*}" "${entry#*|}") || exit 1
                [ "$round" -eq 0 ] || times[$entry]+="$t "
            done
        done
        bare=
        for entry in "${entries[@]}"; do
            exe=${entry%%|*}
            med=$(echo "${times[$entry]}" | median)
            [ -n "$bare" ] || bare=$med
            printf '  %-13s %5d ms  (%s ms; %s of the bare window)\n' "${exe%.exe}" "$med" \
                "$(echo "${times[$entry]}" | tr ' ' '\n' | grep . | sort -n | tr '\n' ' ' | sed 's/ $//')" \
                "$(awk -v a="$med" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')"
        done
    ) || status=1
}
windows_start
exit $status
