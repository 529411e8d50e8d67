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
