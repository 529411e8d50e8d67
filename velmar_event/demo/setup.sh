# Sourced by scripts/demo.sh with WORKDIR set: the terminal with a log of 40
# events of both kinds (add --wild for worn clock bytes).
# shellcheck shell=bash disable=SC2034
DEVSIM_ARGS=(--device terminal --events 40 --seed 7)
