#!/bin/sh
# CPU cost of the panel, measured from outside, with the simulated board in
# a process of its own (q7215ctl simulate, its motor turning, every readback
# noisy), so that only the panel is counted:
#
#   scripts/idle-cpu.sh idle  [RUNS] [BUILD_DIR]   the main window alone
#   scripts/idle-cpu.sh chart [RUNS] [BUILD_DIR]   the Data Acquisition window
#                                                  open, all seven lines over
#                                                  a full 10-minute window
#
# Each run starts a fresh simulator and a fresh panel on a virtual X display
# (Xvfb; the offscreen platform when Xvfb is missing) with settings of its
# own, lets the panel settle (chart: until its window is full, 10 minutes),
# then reads the panel's user and system time from /proc/PID/stat at the
# start and the end of SECONDS (idle: 60, chart: 90; MEASURE_SECONDS sets
# it) and prints their sum over the wall time, in percent of one core. The
# simulator's own share is printed beside it. After RUNS runs (default 3)
# it prints the median and the spread; it exits 1 when the median is not
# under the target: 0.3 % idle, 1 % with the chart.
set -eu

case=${1:-}
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${3:-"$here/build"}
panel_program="$build/bin/motavik2"
ctl="$build/bin/q7215ctl"

case "$case" in
  idle) settle=${SETTLE_SECONDS:-10}; seconds=${MEASURE_SECONDS:-60}; target=0.3; show="" ;;
  chart) settle=${SETTLE_SECONDS:-610}; seconds=${MEASURE_SECONDS:-90}; target=1; show="--show 137" ;;
  *) echo "usage: idle-cpu.sh idle|chart [RUNS] [BUILD_DIR]" >&2; exit 2 ;;
esac
for program in "$panel_program" "$ctl"; do
  [ -x "$program" ] || { echo "idle-cpu: $program not built" >&2; exit 2; }
done

tmp=$(mktemp -d)
xvfb=""
sim=""
panel=""
stop() {
  for pid in $panel $sim; do kill "$pid" 2>/dev/null || true; done
  for pid in $panel $sim; do wait "$pid" 2>/dev/null || true; done
  panel=""
  sim=""
}
cleanup() {
  stop
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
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
  platform="Xvfb"
else
  export QT_QPA_PLATFORM=offscreen
  platform="offscreen"
fi

# The chart shows every line over ten minutes.
mkdir -p "$tmp/config/motavik2"
cat >"$tmp/config/motavik2/motavik2.conf" <<'EOF'
[plot]
windowSeconds=600
shown\speed_rpm=true
shown\current_A=true
shown\voltage_V=true
shown\temperature_deg=true
shown\demand_pct=true
shown\duty_pct=true
shown\phase_advance_deg=true
EOF

# utime + stime in clock ticks: fields 14 and 15 of /proc/PID/stat, counted
# after the command name, which is in parentheses and may hold blanks.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
now_ns() { date +%s%N; }
hz=$(getconf CLK_TCK)

results=""
run=1
while [ "$run" -le "$runs" ]; do
  rm -f "$tmp/port"
  "$ctl" simulate --port-file "$tmp/port" >"$tmp/sim.log" 2>&1 &
  sim=$!
  tries=0
  until [ -s "$tmp/port" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "idle-cpu: the simulator did not start" >&2; cat "$tmp/sim.log" >&2; exit 2; }
    sleep 0.1
  done
  port=$(cat "$tmp/port")
  # The motor turns at half demand: speed, current and the rest all move.
  "$ctl" --port "$port" set DI=512 RUN=1 >/dev/null
  XDG_CONFIG_HOME="$tmp/config" "$panel_program" --port "$port" $show \
    --exit-after-ms $(((settle + seconds + 30) * 1000)) >"$tmp/panel.log" 2>&1 &
  panel=$!
  sleep "$settle"
  [ -r "/proc/$panel/stat" ] || { echo "idle-cpu: the panel did not start" >&2; cat "$tmp/panel.log" >&2; exit 2; }
  panel0=$(cpu_ticks "$panel")
  sim0=$(cpu_ticks "$sim")
  t0=$(now_ns)
  sleep "$seconds"
  panel1=$(cpu_ticks "$panel")
  sim1=$(cpu_ticks "$sim")
  t1=$(now_ns)
  pct=$(awk -v dt="$((panel1 - panel0))" -v hz="$hz" -v ns="$((t1 - t0))" \
    'BEGIN { printf "%.2f", 100 * dt / hz / (ns / 1e9) }')
  simpct=$(awk -v dt="$((sim1 - sim0))" -v hz="$hz" -v ns="$((t1 - t0))" \
    'BEGIN { printf "%.2f", 100 * dt / hz / (ns / 1e9) }')
  echo "idle-cpu: $case run $run: panel $pct % of one core over $seconds s (simulator $simpct %, $platform)"
  results="$results $pct"
  stop
  run=$((run + 1))
done

echo "$results" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v target="$target" -v name="$case" '
  { v[NR] = $1 }
  END {
    median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "idle-cpu: %s: median %.2f %% of one core, %.2f to %.2f %% over %d runs; target under %s %%\n",
           name, median, v[1], v[NR], NR, target
    exit (median < target) ? 0 : 1
  }'
