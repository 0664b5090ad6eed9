#!/bin/sh
# Screenshots of the panel on the simulated board, on a virtual X display.
#
#   scripts/screenshot.sh [BUILD_DIR]
#
# Writes docs/screenshot-main.png (the main window) and, for every child
# window, docs/screenshot-NNN.png with that window opened over the main one.
# Needs Xvfb, xdpyinfo and ImageMagick's import (scripts/install-deps.sh).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
program="$build/bin/motavik2"
out="$here/docs"
display=:99
settle_ms=2500   # the panel runs this long before the picture is taken

[ -x "$program" ] || { echo "screenshot: $program not built" >&2; exit 1; }
mkdir -p "$out"

Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT INT TERM
tries=0
until xdpyinfo -display "$display" >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -lt 50 ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done

# shot NAME [WINDOWS]: runs the panel showing WINDOWS and photographs the screen.
shot() {
  name=$1
  windows=${2:-}
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" --simulate ${windows:+--show "$windows"} \
    --exit-after-ms $((settle_ms + 3000)) >/dev/null 2>&1 &
  panel=$!
  sleep "$(awk "BEGIN { print $settle_ms / 1000 }")"
  import -display "$display" -window root "$out/screenshot-$name.png"
  kill "$panel" 2>/dev/null || true
  wait "$panel" 2>/dev/null || true
  echo "screenshot: $out/screenshot-$name.png"
}

shot main
for window in 129 130 131 133 134 135 136 137 138; do
  shot "$window" "$window"
done
