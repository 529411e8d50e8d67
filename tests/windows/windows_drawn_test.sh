#!/usr/bin/env bash
# The window layer's tests that look at drawn pixels (the grids' minus
# signs, the reason lines, the tools' strip), run from the Windows build
# ($VELMAR_WIN_BUILD) under Wine with the windows platform on a virtual
# display: the offscreen platform of the Windows build has no fonts, so only
# there does Windows' own text drawing show. Skipped (77) without that build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${VELMAR_WIN_BUILD:-}
exe=$build/bin/winlib_tests.exe
if [ -z "$build" ] || [ ! -f "$exe" ]; then
    echo "no Windows build with winlib_tests.exe (set VELMAR_WIN_BUILD): skipped"
    exit 77
fi
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
work=$(mktemp -d /tmp/velmar-drawn.XXXXXX)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" VELMAR_WINE_DISPLAY=1
unset QT_QPA_PLATFORM
"$ROOT/scripts/wine-run.sh" "$exe" --gtest_brief=1 \
    --gtest_filter='WinlibTest.*Grid*:WinlibTest.*Tool*:WinlibTest.*RightClick*:ReasonLine.*' -platform windows
