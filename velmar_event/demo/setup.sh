# Sourced by scripts/demo.sh with WORKDIR set: the terminal with a log of 40
# events of both kinds, its clock standing a while after the last of them
# until SetTime gives it the computer's time (add --wild for worn clock bytes).
# shellcheck shell=bash disable=SC2034
DEVSIM_ARGS=(--device terminal --events 40 --seed 7 --clock "02.12.2023 17:30:00")
