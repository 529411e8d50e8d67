#!/usr/bin/env bash
# Runs a cross-built Windows program (a test) under Wine, in a throw-away
# prefix of its build tree (<build>/wine for <build>/bin/x.exe) unless
# WINEPREFIX names one. The prefix is made on first use, quietly: no
# display, no Mono or Gecko installer, no Wine chatter on the output.
#   scripts/wine-run.sh build-win/bin/rtl_tests.exe --gtest_brief=1
set -eu
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM.exe [ARGS...]" >&2; exit 2; }
exe=$1
build=$(cd "$(dirname "$exe")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$build/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if command -v wine64 >/dev/null 2>&1; then wine=wine64
elif [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64
else wine=wine; fi
export WINELOADER="${WINELOADER:-$(command -v "$wine")}"

# Wine's server and its service processes outlive the program that starts
# them. Started by a test, they would hold the test runner's pipes open and
# the runner would wait for them; so they start here, with no descriptor of
# ours, and stay up (30 s after the last program) for the tests that follow.
detached() {
    (
        for fd in $(ls /proc/$BASHPID/fd); do
            [ "$fd" -gt 2 ] && eval "exec $fd>&-"
        done
        "$@"
    ) </dev/null >/dev/null 2>&1 || true
}

# The server's socket lies in a directory named after the prefix's device
# and inode, under /tmp/.wine-UID or a /tmp/wine-XXXXXX of its own.
server_up() {
    local id s
    id=$(stat -c '%d %i' "$WINEPREFIX" | awk '{printf "server-%x-%x", $1, $2}')
    for s in "${TMPDIR:-/tmp}/.wine-$(id -u)/$id/socket" "${TMPDIR:-/tmp}"/wine-*/"$id"/socket; do
        [ -S "$s" ] && return 0
    done
    return 1
}

# Several tests start at once: one of them makes the prefix and starts the
# server and its services while the others wait.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    detached "$wine" wineboot -i
    detached wineserver -w  # the registry is on disk once the server has gone
fi
if ! server_up; then
    detached wineserver -p 30
    detached "$wine" wineboot
fi
exec 9>&-
exec "$wine" "$@"
