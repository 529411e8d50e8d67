#!/usr/bin/env bash
# Redraws the README's pictures: each program's headless demo session on the
# offscreen platform, its screenshot copied into docs/.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for p in velmar_event velmar_set cardbuf pkl_set; do
    [ -x "$ROOT/build/bin/${p}_demo" ] || continue
    echo "==> $p"
    QT_QPA_PLATFORM=offscreen DEMO_SCREENSHOT="$ROOT/docs/$p.png" "$ROOT/scripts/demo.sh" "$p" </dev/null
done
# cardbuf's trend beside its window: a minute of polling, so it takes a while.
if [ -x "$ROOT/build/bin/cardbuf_demo" ]; then
    echo "==> cardbuf trend"
    QT_QPA_PLATFORM=offscreen DEMO_TREND_SCREENSHOT="$ROOT/docs/cardbuf_trend.png" \
        "$ROOT/scripts/demo.sh" cardbuf </dev/null
fi
# The Line window beside cardbuf polling and beside a pkl_set search, and a
# sample of the --line-log file, each against its simulated device in-process.
for p in cardbuf pkl_set; do
    [ -x "$ROOT/build/bin/line_shot_$p" ] || continue
    echo "==> line monitor beside $p"
    QT_QPA_PLATFORM=offscreen "$ROOT/build/bin/line_shot_$p" "$ROOT/docs"
done
