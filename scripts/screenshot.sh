#!/bin/sh
# Screenshots of the panel on the simulated board, on a virtual X display
# with a window manager (openbox, when installed: windows then have their
# frames and are placed as on a desktop).
#
#   scripts/screenshot.sh [BUILD_DIR]
#
# On a 1366x768 screen at 100 %: docs/screenshot-main.png (the main window)
# and, for every child window, docs/screenshot-NNN.png with that window
# opened, docked with the main controls; at 125 % (QT_SCALE_FACTOR=1.25):
# docs/screenshot-main-125.png, docs/screenshot-137-125.png (Data
# Acquisition) and docs/screenshot-133-125.png (the Register Setting
# Display, whose controls scroll there). The Data Acquisition window's chart
# shows all seven lines. On a 1920x1080 screen: docs/screenshot-1920-desk.png,
# the main window with a page, automatic tuning and Data Acquisition open.
# Needs Xvfb, xdpyinfo, ImageMagick's import and openbox
# (scripts/install-deps.sh); without openbox the windows have no frames.
# Each run starts from an empty desk (its own settings folder), so a
# remembered layout of the user's does not creep into the pictures.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
program="$build/bin/motavik2"
out="$here/docs"
display=:99
settle_ms=2500   # the panel runs this long before the picture is taken
chart_ms=30000   # and this long when it shows the live chart

[ -x "$program" ] || { echo "screenshot: $program not built" >&2; exit 1; }
mkdir -p "$out"
config=$(mktemp -d)
xvfb=""
wm=""
stop_display() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
  wm=""
  xvfb=""
}
trap 'stop_display; rm -rf "$config"' EXIT INT TERM

# start_display WIDTHxHEIGHT: a fresh virtual screen of that size.
start_display() {
  stop_display
  Xvfb "$display" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  tries=0
  until xdpyinfo -display "$display" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  if command -v openbox >/dev/null 2>&1; then
    DISPLAY=$display openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1.5  # until it manages the screen: a window mapped before has no frame
  fi
}

# The chart with every line shown.
every_line() {
  mkdir -p "$config/motavik2"
  printf '[plot]\n' >"$config/motavik2/motavik2.conf"
  for column in speed_rpm current_A voltage_V temperature_deg demand_pct duty_pct phase_advance_deg; do
    printf 'shown\\%s=true\n' "$column" >>"$config/motavik2/motavik2.conf"
  done
}

# shot NAME [WINDOWS [SCALE [SETTLE_MS]]]: runs the panel showing WINDOWS (at
# SCALE) and photographs the screen once it has run SETTLE_MS.
shot() {
  name=$1
  windows=${2:-}
  scale=${3:-1}
  settle=${4:-$settle_ms}
  rm -rf "$config"/*
  every_line
  DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale XDG_CONFIG_HOME="$config" \
    "$program" --simulate ${windows:+--show "$windows"} \
    --exit-after-ms $((settle + 3000)) >/dev/null 2>&1 &
  panel=$!
  sleep "$(awk "BEGIN { print $settle / 1000 }")"
  import -display "$display" -window root "$out/screenshot-$name.png"
  kill "$panel" 2>/dev/null || true
  wait "$panel" 2>/dev/null || true
  echo "screenshot: $out/screenshot-$name.png"
}

start_display 1366x768
shot main
for window in 129 130 131 133 134 135 136 138; do
  shot "$window" "$window"
done
# The chart, with half a minute of acquisitions.
shot 137 137 1 "$chart_ms"
shot main-125 "" 1.25
shot 137-125 137 1.25 "$chart_ms"
shot 133-125 133 1.25

start_display 1920x1080
shot 1920-desk 129,138,137 1 "$chart_ms"
