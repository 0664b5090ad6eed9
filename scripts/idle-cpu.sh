#!/bin/sh
# CPU cost of an idle panel with the Data Acquisition window and its live
# chart open, on the simulated board.
#
#   scripts/idle-cpu.sh [BUILD_DIR] [SECONDS]
#
# Runs motavik2 --simulate --show 137 on a virtual X display (Xvfb), or on
# the offscreen platform when Xvfb is missing, lets it settle, then reads the
# process's user and system time from /proc/PID/stat at the start and the end
# of SECONDS (default 60) and prints their sum over the wall time, in percent
# of one core. The simulated board runs in the same process, so its thread is
# counted too. Exits 1 when the figure is not under the target of 2 %.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
seconds=${2:-60}
program="$build/bin/motavik2"
settle=5          # seconds of start-up left out of the measurement
target_pct=2

[ -x "$program" ] || { echo "idle-cpu: $program not built" >&2; exit 2; }

xvfb=""
panel=""
tmp=$(mktemp -d)
cleanup() {
  [ -n "$panel" ] && kill "$panel" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

if command -v Xvfb >/dev/null 2>&1; then
  # Xvfb picks a free display itself and writes its number to fd 3.
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb=$!
  tries=0
  until [ -s "$tmp/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "idle-cpu: Xvfb did not start" >&2; exit 2; }
    sleep 0.1
  done
  export DISPLAY=":$(cat "$tmp/display")" QT_QPA_PLATFORM=xcb
  platform="Xvfb $DISPLAY"
else
  export QT_QPA_PLATFORM=offscreen
  platform="offscreen"
fi

"$program" --simulate --show 137 --exit-after-ms $(((settle + seconds + 5) * 1000)) \
  >"$tmp/panel.log" 2>&1 &
panel=$!
sleep "$settle"

# utime + stime in clock ticks: fields 14 and 15 of /proc/PID/stat, counted
# after the command name, which is in parentheses and may hold blanks.
cpu_ticks() {
  sed 's/^.*) //' "/proc/$panel/stat" | awk '{ print $12 + $13 }'
}
now_ns() { date +%s%N; }

[ -r "/proc/$panel/stat" ] || { echo "idle-cpu: the panel did not start" >&2; cat "$tmp/panel.log" >&2; exit 2; }
ticks0=$(cpu_ticks)
t0=$(now_ns)
sleep "$seconds"
ticks1=$(cpu_ticks)
t1=$(now_ns)
hz=$(getconf CLK_TCK)

awk -v dt="$((ticks1 - ticks0))" -v hz="$hz" -v ns="$((t1 - t0))" -v target="$target_pct" \
  -v platform="$platform" 'BEGIN {
    cpu = dt / hz
    wall = ns / 1e9
    pct = 100 * cpu / wall
    printf "idle-cpu: %.2f %% of one core (%.2f s CPU in %.1f s, %s); target under %d %%\n",
           pct, cpu, wall, platform, target
    exit (pct < target) ? 0 : 1
  }'
