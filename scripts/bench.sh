#!/usr/bin/env bash
# Runs every benchmark that is built; each prints its own figures.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
status=0
for b in "$ROOT"/build/bin/*_bench; do
    [ -x "$b" ] || continue
    echo "==> $(basename "$b")"
    "$b" "$@" || status=1
done
exit $status
