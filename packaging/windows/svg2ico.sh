#!/usr/bin/env bash
# Makes a Windows icon from a program's SVG icon: the sizes Windows asks for
# (16 to 48 for menus and title bars, 256 for Explorer's large views), each
# drawn from the SVG by librsvg, put together by ImageMagick.
#   svg2ico.sh ICON.svg OUT.ico
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ICON.svg OUT.ico" >&2; exit 2; }
svg=$1 out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for size in 16 20 24 32 40 48 64 256; do
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio "$svg" -o "$work/$size.png"
    pngs+=("$work/$size.png")
done
convert "${pngs[@]}" "$work/icon.ico"
mv "$work/icon.ico" "$out"
