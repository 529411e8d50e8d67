#!/usr/bin/env bash
# Redraws docs/menu.png, docs/linux.md's picture of the menu entries: the
# package unpacked into a scratch root, a desktop menu (jgmenu) listing its
# entries with their icons as the desktop's application menu files them, on
# a virtual display, and a screenshot.
#   packaging/menu_picture.sh [DEB]   (default: the one in build/package/)
# Needs the Debian packages xvfb, jgmenu, imagemagick and librsvg2-common.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deb=${1:-$(ls "$ROOT"/build/package/*.deb | head -n 1)}
out=${MENU_PICTURE:-$ROOT/docs/menu.png}
for tool in Xvfb jgmenu import convert; do
    command -v "$tool" >/dev/null || { echo "menu_picture: $tool is missing (apt-get install xvfb jgmenu imagemagick librsvg2-common)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$work/root"
share=$work/root/usr/share
# The icon theme's index tells the menu where hicolor keeps its sizes.
cp /usr/share/icons/hicolor/index.theme "$share/icons/hicolor/"
session=(env -i PATH="$work/root/usr/bin:$PATH" HOME="$work" LANG=C.UTF-8 XDG_DATA_DIRS="$share")

# The menu's section that holds the package's entries (their Utility
# category), with only those entries: the machine's own are no part of it.
"${session[@]}" /usr/lib/jgmenu/jgmenu-apps 2>/dev/null |
    awk '/^\^tag\(apps-dir-Accessories\)/ { on = 1; next } /^\^tag/ { on = 0 } on && /^Velmar/' >"$work/entries.csv"
[ "$(wc -l <"$work/entries.csv")" -eq 4 ] || { echo "menu_picture: the menu lists $(wc -l <"$work/entries.csv") entries, not 4" >&2; exit 1; }
{ echo '^sep(Accessories)'; cat "$work/entries.csv"; } >"$work/menu.csv"
mkdir -p "$work/.config/jgmenu"
cat >"$work/.config/jgmenu/jgmenurc" <<'RC'
position_mode = fixed
menu_valign = top
menu_halign = left
menu_margin_x = 20
menu_margin_y = 20
menu_width = 400
item_height = 44
icon_size = 36
icon_theme = hicolor
font = DejaVu Sans 11
sep_height = 28
RC

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x400x24 -wr -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
"${session[@]}" DISPLAY="$display" jgmenu --simple --csv-file="$work/menu.csv" >/dev/null 2>&1 &
pids+=($!)
sleep 3
DISPLAY=$display import -window root "$work/screen.png"
mkdir -p "$(dirname "$out")"
convert "$work/screen.png" -trim +repage -bordercolor white -border 10 "$out"
echo "menu_picture: $out"
