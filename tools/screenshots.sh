#!/bin/bash
# Crops the demo's screenshots (out/, made by tools/demo.sh) into every picture the README and the
# pages in docs/ show. make pictures runs the demo and then this.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/out"
docs="$root/docs"
mkdir -p "$docs"
crop() {  # crop SOURCE GEOMETRY TARGET
  convert "$out/$1" -crop "$2" +repage -scale 200% "$docs/$3"
}
convert "$out/style-dusk.png" "$out/style-ember.png" "$out/style-paper.png" -crop 200x40+4+12 +repage \
  -scale 200% -append "$docs/styles.png"
crop title.png 260x40+4+12 title.png
crop label.png 260x40+4+12 label.png
crop scripts.png 260x40+4+12 scripts.png
# The long Chinese title widens the window to 375 pixels.
crop wide.png 420x40+4+12 wide.png
# The menu with its Window submenu open, all eight items.
crop menu.png 340x200+0+10 menu.png
# The host's text at 100 % and, in a DPI-aware host, at 150 % (144 DPI), side by side.
convert "$out/label.png" "$out/scaled-label.png" -crop 260x50+4+12 +repage -scale 200% +append "$docs/scaling.png"
# The slit stands at the right edge, a quarter of the way down the screen.
convert "$out/slit-title.png" -crop 260x60+1020+180 +repage -scale 200% "$docs/slit.png"
# The full-screen slide show with no label over it: the whole screen, made 400 pixels wide.
convert "$out/fullscreen.png" -resize 400x250 "$docs/fullscreen.png"
# Two monitors, each half of the screen: their tops side by side, with a gap between them.
convert \( "$out/monitors.png" -crop 640x110+0+0 +repage -bordercolor white -border 4 \) \
        \( "$out/monitors.png" -crop 640x110+640+0 +repage -bordercolor white -border 4 \) +append "$docs/monitors.png"
# demo.sh has already put these together at their own size.
cp "$out/icons.png" "$docs/icons.png"
cp "$out/tooltip.png" "$docs/tooltip.png"
# Without the times of this run, so that an unchanged picture keeps its bytes.
mogrify -define png:exclude-chunks=date,time "$docs"/*.png
ls "$docs"
