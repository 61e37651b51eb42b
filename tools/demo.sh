#!/bin/bash
# Runs the plug-in inside the stand-in host on a virtual display and saves screenshots in out/:
# a floating run, a run in the slit, the floating run again in a DPI-aware host at 150 %, two copies
# on two monitors, and a right click that opens the context menu.
#   tools/demo.sh            (dist/x64 must be built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${VISTREL_DEMO_DIST:-$root/dist/x64}"
out="$root/out"
work="$out/demo"

if [ "${1:-}" != "--inside" ]; then
  for f in Duskwell.exe Vistrel.dll styles; do
    [ -e "$dist/$f" ] || { echo "demo: $dist/$f is missing; build dist/ first" >&2; exit 1; }
  done
  exec "$root/tools/with-wine" "$0" --inside
fi

wine_run="$root/tools/wine-run"
host="$dist/Duskwell.exe"

# A run directory with its own copy of the plug-in and its settings file, so runs do not share state.
prepare() {  # prepare NAME IN_SLIT
  local dir="$work/$1"
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$dist/Vistrel.dll" "$dir/"
  cat >"$dir/vistrel.rc" <<RC
vistrel.position.x: 24
vistrel.position.y: 24
vistrel.alwaysOnTop: true
vistrel.snapWindow: true
vistrel.pluginToggle: true
vistrel.transparency: false
vistrel.transparency.alpha: 200
vistrel.inSlit: $2
vistrel.autoResize: true
vistrel.timerInterval: 5
vistrel.width: 100
vistrel.height: 16
RC
}

# Converts the run's BMP screenshots into out/PREFIX*.png.
convert_shots() {  # convert_shots NAME PREFIX
  local bmp
  for bmp in "$work/$1"/*.bmp; do
    [ -e "$bmp" ] || { echo "demo: the $1 run saved no screenshot" >&2; return 1; }
    convert "$bmp" "$out/$2$(basename "$bmp" .bmp).png"
  done
}

run_demo() {  # run_demo NAME PREFIX [HOST OPTIONS...]
  local name="$1" prefix="$2"
  shift 2
  if ! "$wine_run" "$host" "$@" --demo "Z:$work/$name" "Z:$work/$name/Vistrel.dll" \
      >"$work/$name.log" 2>&1 </dev/null; then
    echo "demo: the $name run failed; see $work/$name.log" >&2
    return 1
  fi
  convert_shots "$name" "$prefix"
}

mkdir -p "$out"
rm -f "$out"/*.png

prepare float false
run_demo float ""
# The two programs with their icons: fit text off on the left, on on the right; the editor in
# front above, the terminal below. Each part is the top left of the screen, with the label and the
# two programs' title bars.
crop=820x120+0+0
convert \( "$out/icons-editor.png" -crop "$crop" +repage "$out/icons-editor-fit.png" -crop "$crop" +repage \
          -bordercolor white -border 4 +append \) \
        \( "$out/icons-terminal.png" -crop "$crop" +repage "$out/icons-terminal-fit.png" -crop "$crop" +repage \
          -bordercolor white -border 4 +append \) -append "$out/icons.png"
prepare slit true
run_demo slit "slit-" --slit

# The same run in a DPI-aware host with the display at 150 % (144 DPI). Wine reads the DPI once, as
# a process starts: it is set before the host starts and put back (to the default) once it ends.
set_dpi() {  # set_dpi DPI, or no DPI for the default
  if [ -n "${1:-}" ]; then
    "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f
  else
    "$wine_run" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f
  fi >>"$work/dpi.log" 2>&1 </dev/null
}
prepare scaled false
set_dpi 144
scaled_status=0
run_demo scaled "scaled-" --dpi-aware || scaled_status=$?
set_dpi
[ "$scaled_status" -eq 0 ] || exit "$scaled_status"

# Two monitors side by side, laid out by the host as the tests lay them out (the virtual display
# has one), and a copy of the plug-in on each that follows the window in front on its own monitor.
half=$(( $(xdotool getdisplaygeometry | cut -d' ' -f1) / 2 ))
prepare monitors false
prepare monitors-2 false
sed -i "s/^vistrel.position.x: 24\$/vistrel.position.x: $((half + 24))/" "$work/monitors-2/vistrel.rc"
for dir in monitors monitors-2; do printf 'vistrel.follow: monitor\nvistrel.fitText: true\n' >>"$work/$dir/vistrel.rc"; done
if ! "$wine_run" "$host" --monitors 2 --demo "Z:$work/monitors" "Z:$work/monitors/Vistrel.dll" \
    "Z:$work/monitors-2/Vistrel.dll" >"$work/monitors.log" 2>&1 </dev/null; then
  echo "demo: the monitors run failed; see $work/monitors.log" >&2
  exit 1
fi
convert_shots monitors ""

# Right-click the window once the host has told where it is, and photograph the open menu.
prepare menu false
"$wine_run" "$host" --quit-after 8 --window-file "Z:$work/menu/window.txt" "Z:$work/menu/Vistrel.dll" \
  >"$work/menu.log" 2>&1 </dev/null &
host_pid=$!
for _ in $(seq 1 100); do [ -s "$work/menu/window.txt" ] && break; sleep 0.1; done
if [ ! -s "$work/menu/window.txt" ]; then
  echo "demo: the host did not report the plug-in window; see $work/menu.log" >&2
  kill "$host_pid" 2>/dev/null || true
  exit 1
fi
read -r x y width height <"$work/menu/window.txt"
xdotool mousemove "$((x + width / 2))" "$((y + height / 2))"
sleep 0.3
xdotool click 3
sleep 1
# Over the second item, "Window", whose submenu then opens beside it.
xdotool mousemove_relative 40 28
sleep 1
import -window root "$out/menu.png"
xdotool key Escape
wait "$host_pid" || true

# Ctrl-drag the window towards the right edge and let it go 4 pixels short of it: it snaps flush
# to the edge, and the settings file records where it ended.
prepare drag false
"$wine_run" "$host" --quit-after 8 --window-file "Z:$work/drag/window.txt" "Z:$work/drag/Vistrel.dll" \
  >"$work/drag.log" 2>&1 </dev/null &
host_pid=$!
for _ in $(seq 1 100); do [ -s "$work/drag/window.txt" ] && break; sleep 0.1; done
if [ -s "$work/drag/window.txt" ]; then
  read -r x y width height <"$work/drag/window.txt"
  screen_width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
  xdotool mousemove "$((x + width / 2))" "$((y + height / 2))"
  sleep 0.3
  xdotool keydown ctrl
  sleep 0.2
  xdotool mousedown 1
  for _ in $(seq 1 10); do xdotool mousemove_relative 40 12; sleep 0.05; done
  xdotool mousemove "$((screen_width - width / 2 - 4))" 300
  sleep 0.5
  xdotool mouseup 1
  xdotool keyup ctrl
  sleep 0.5
  import -window root "$out/drag.png"
  echo "demo: after the drag the settings file says $(head -n 2 "$work/drag/vistrel.rc" | tr '\n' ' ')" \
       "(the screen is $screen_width pixels wide, the window $width)"
fi
wait "$host_pid" || true

# A long text in a window limited to 220 pixels: its start and the dots; resting the pointer on it
# shows the whole text in a tooltip.
prepare tooltip false
printf 'vistrel.maxWidth: 220\nvistrel.timerInterval: 400\n' >>"$work/tooltip/vistrel.rc"
"$wine_run" "$host" --quit-after 10 --window-file "Z:$work/tooltip/window.txt" \
  --label "Quarterly report & forecast - final version with the board's comments.docx - Word processor" \
  "Z:$work/tooltip/Vistrel.dll" >"$work/tooltip.log" 2>&1 </dev/null &
host_pid=$!
for _ in $(seq 1 100); do [ -s "$work/tooltip/window.txt" ] && break; sleep 0.1; done
if [ -s "$work/tooltip/window.txt" ]; then
  read -r x y width height <"$work/tooltip/window.txt"
  xdotool mousemove "$((x + width / 2 - 10))" "$((y + height / 2))"
  sleep 0.2
  xdotool mousemove "$((x + width / 2))" "$((y + height / 2))"
  sleep 1.5
  import -window root -crop 760x120+0+0 "$out/tooltip.png"
fi
wait "$host_pid" || true

ls "$out"/*.png
