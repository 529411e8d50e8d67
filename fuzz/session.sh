#!/bin/sh
# One bounded fuzzing session: session.sh TARGET SECONDS SCRATCH CORPUS...
# New inputs go to SCRATCH (never into the tree); the corpus folders are read
# only. A crash stops it, names the target and leaves the input in SCRATCH.
set -u
target=$1 seconds=$2 scratch=$3
shift 3
mkdir -p "$scratch/new"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=4096 \
    -artifact_prefix="$scratch/" -print_final_stats=1 "$scratch/new" "$@" 2>"$scratch/log"
rc=$?
name=$(basename "$target")
# How far it got: the last status line (cov: edges, ft: features) and the run's figures.
grep -E '^#[0-9]+' "$scratch/log" | tail -n 1
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$scratch/log"
if [ $rc -ne 0 ]; then
    tail -n 40 "$scratch/log"
    echo "$name: FAILED (exit $rc); the input:" $(ls -t "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-* 2>/dev/null | head -n 1)
fi
exit $rc
