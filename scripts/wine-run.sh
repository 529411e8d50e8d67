#!/usr/bin/env bash
# Runs a cross-built Windows program (a test) under Wine, in a throw-away
# prefix of its build tree (<build>/wine for <build>/bin/x.exe) unless
# WINEPREFIX names one. The prefix is made on first use, quietly: no
# display, no Mono or Gecko installer, no Wine chatter on the output.
#   scripts/wine-run.sh build-win/bin/rtl_tests.exe --gtest_brief=1
#   VELMAR_WINE_COM1=/dev/pts/7 scripts/wine-run.sh build-win/bin/x.exe ...
#
# COM ports: Wine maps COMn to the machine's serial ports (/dev/ttyS0 ...)
# whenever its server starts. A test must never reach a real port, so the
# prefix's registry pins COM1 to COM8 (HKLM\Software\Wine\Ports) to links of
# its own, <prefix>/velmar-comN, which lead nowhere unless a run asks:
# VELMAR_WINE_COMn=PATH points COMn at PATH (a pseudo-terminal) for this run,
# checked right before the program starts; any other COMn leads nowhere or,
# while another run in the prefix uses it, to that run's pseudo-terminal.
# A run that cannot make sure of that does not start (exit status 125).
# DISPLAY is dropped unless VELMAR_WINE_DISPLAY=1 (the programs on Xvfb).
set -eu
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM.exe [ARGS...]" >&2; exit 2; }
exe=$1
build=$(cd "$(dirname "$exe")/.." && pwd)
# One spelling of the prefix, whatever way a caller names it: the pins in
# its registry are compared as text.
WINEPREFIX=$(realpath -m "${WINEPREFIX:-$build/wine}")
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko; no menu entries of a program installed in the prefix
# written into the home folder's desktop menu.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
[ "${VELMAR_WINE_DISPLAY:-}" = 1 ] || unset DISPLAY WAYLAND_DISPLAY
if command -v wine64 >/dev/null 2>&1; then wine=wine64
elif [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64
else wine=wine; fi
export WINELOADER="${WINELOADER:-$(command -v "$wine")}"
PORTS=8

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

# The registry's pins: written once, under the lock, and marked as done. The
# server holds the registry in memory and saves it when it ends, so the
# pins act on the next start of its port driver whether saved yet or not.
PINNED=$WINEPREFIX/.velmar-ports-pinned
pin_ports() {
    local reg=$WINEPREFIX/velmar-ports.reg n
    {
        printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        for n in $(seq 1 $PORTS); do
            printf '"COM%d"="%s"\r\n' "$n" "$WINEPREFIX/velmar-com$n"
        done
    } > "$reg"
    "$wine" regedit /S "$reg" </dev/null >/dev/null 2>&1 \
        || { echo "wine-run: cannot pin the COM ports of $WINEPREFIX" >&2; exit 125; }
    rm -f "$reg"
    printf '%s\n' "$WINEPREFIX" > "$PINNED"
}

# Several tests start at once: one of them makes the prefix, pins its ports
# and starts the server and its services while the others wait.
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
[ "$(cat "$PINNED" 2>/dev/null)" = "$WINEPREFIX" ] || pin_ports
# Each COMn of the prefix leads to its own link, and that link to what this
# run asked for or nowhere. The server's own mapping is repaired, never
# trusted: a server started from an older registry points COM1 at ttyS0.
for n in $(seq 1 $PORTS); do
    dos=$WINEPREFIX/dosdevices/com$n
    link=$WINEPREFIX/velmar-com$n
    var=VELMAR_WINE_COM$n
    want=${!var:-}
    [ "$(readlink "$dos" 2>/dev/null)" = "$link" ] || ln -sfn "$link" "$dos"
    if [ -n "$want" ]; then
        ln -sfn "$want" "$link"
        if [ "$(readlink -f "$dos")" != "$(readlink -f "$want")" ]; then
            echo "wine-run: COM$n of $WINEPREFIX does not lead to $want; not starting $exe" >&2
            exit 125
        fi
    else
        # A pseudo-terminal that another run in this prefix asked for is no
        # real port, and that run may be opening it right now: it stays.
        # Anything else goes.
        target=$(readlink -f "$link" 2>/dev/null || true)
        case "$target" in
            /dev/pts/[0-9]*) [ -c "$target" ] || rm -f "$link" ;;
            *) rm -f "$link" ;;
        esac
        if [ -e "$dos" ]; then
            case "$(readlink -f "$dos")" in
                /dev/pts/[0-9]*) ;;
                *) echo "wine-run: COM$n of $WINEPREFIX leads to $(readlink -f "$dos"); not starting $exe" >&2
                   exit 125 ;;
            esac
        fi
    fi
done
exec 9>&-
exec "$wine" "$@"
