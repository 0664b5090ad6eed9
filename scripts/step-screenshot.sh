#!/bin/sh
# The step response window's picture: two runs of the demand step 300 -> 400
# overlaid, the speed loop's gain raised between them (SG 5 -> 15), against
# the simulated board on a pseudo-terminal, on a 1366x768 virtual X display
# with a window manager (openbox, when installed). Writes
# docs/screenshot-step-response.png.
#
#   scripts/step-screenshot.sh [BUILD_DIR]
#
# Needs Xvfb, xdpyinfo and ImageMagick's import (scripts/install-deps.sh).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
program="$build/bin/motavik_step_shot"
out="$here/docs/screenshot-step-response.png"
display=:98

[ -x "$program" ] || { echo "step-screenshot: $program not built" >&2; exit 1; }
config=$(mktemp -d)
xvfb=""
wm=""
panel=""
cleanup() {
  [ -z "$panel" ] || kill "$panel" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$config"
}
trap cleanup EXIT INT TERM

Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
tries=0
until xdpyinfo -display "$display" >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -lt 50 ] || { echo "step-screenshot: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
if command -v openbox >/dev/null 2>&1; then
  DISPLAY=$display openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
fi

DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$config" "$program" --exit-after-ms 60000 >"$config/out" 2>"$config/err" &
panel=$!
tries=0
until grep -q ready "$config/out" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -lt 600 ] || { echo "step-screenshot: the runs did not end" >&2; exit 1; }
  kill -0 "$panel" 2>/dev/null || { echo "step-screenshot: the program ended early" >&2; exit 1; }
  sleep 0.1
done
sleep 1
import -display "$display" -window root "$out"
cat "$config/err" >&2
echo "step-screenshot: $out"
