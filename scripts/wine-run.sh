#!/bin/sh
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
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Several tests may start at once: one of them makes the prefix.
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$wine" wineboot -i >/dev/null 2>&1 || true
            wineserver -w 2>/dev/null || true
        fi
    ) 9>"$WINEPREFIX.lock"
fi
# Keep the server up between the tests that follow one another, so that each
# does not pay for its start.
wineserver -p 30 >/dev/null 2>&1 || true
exec "$wine" "$@"
