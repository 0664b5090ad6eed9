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
# Each run is a fresh simulator and a fresh panel on a virtual X display of
# its own (Xvfb; the offscreen platform when Xvfb is missing), with settings
# of its own. The RUNS runs (default 3) go side by side, so that the chart's
# ten minutes of filling are waited once: each panel's CPU time is its own
# whatever runs beside it. Each panel settles (chart: until its window is
# full, 10 minutes; SETTLE_SECONDS sets it), then its user and system time
# are read from /proc/PID/stat at the start and the end of SECONDS (idle: 60,
# chart: 90; MEASURE_SECONDS sets it), and their sum over the wall time is
# printed in percent of one core, the simulator's own beside it. Then the
# mean with its standard deviation over the runs, the least and greatest
# run; it exits 1 when the mean is not under the target: 0.3 % idle, 1 %
# with the chart. CPU time is counted in clock ticks (getconf CLK_TCK, 100
# a second here): over 60 s one tick is 0.017 % of a core.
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
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# wait_for FILE WHAT: until FILE holds something (10 s at most).
wait_for() {
  tries=0
  until [ -s "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "idle-cpu: $2 did not start" >&2; exit 2; }
    sleep 0.1
  done
}

# utime + stime in clock ticks: fields 14 and 15 of /proc/PID/stat, counted
# after the command name, which is in parentheses and may hold blanks.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
now_ns() { date +%s%N; }
hz=$(getconf CLK_TCK)
percent() {
  awk -v dt="$1" -v hz="$hz" -v ns="$2" 'BEGIN { printf "%.3f", 100 * dt / hz / (ns / 1e9) }'
}

platform="offscreen"
command -v Xvfb >/dev/null 2>&1 && platform="Xvfb"

run=1
while [ "$run" -le "$runs" ]; do
  dir="$tmp/run$run"
  mkdir -p "$dir/config/motavik2"
  # The chart shows every line over ten minutes.
  cat >"$dir/config/motavik2/motavik2.conf" <<'EOF'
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
  if [ "$platform" = Xvfb ]; then
    # Xvfb picks a free display itself and writes its number to fd 3.
    Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
    pids="$pids $!"
    wait_for "$dir/display" Xvfb
  fi
  "$ctl" simulate --port-file "$dir/port" >"$dir/sim.log" 2>&1 &
  sim=$!
  pids="$pids $sim"
  wait_for "$dir/port" "the simulator"
  port=$(cat "$dir/port")
  # The motor turns at half demand: speed, current and the rest all move.
  "$ctl" --port "$port" set DI=512 RUN=1 >/dev/null
  if [ "$platform" = Xvfb ]; then
    env DISPLAY=":$(cat "$dir/display")" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$dir/config" \
      "$panel_program" --port "$port" $show --exit-after-ms $(((settle + seconds + 30) * 1000)) \
      >"$dir/panel.log" 2>&1 &
  else
    env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/config" \
      "$panel_program" --port "$port" $show --exit-after-ms $(((settle + seconds + 30) * 1000)) \
      >"$dir/panel.log" 2>&1 &
  fi
  panel=$!
  pids="$pids $panel"
  echo "$sim $panel" >"$dir/pids"
  run=$((run + 1))
done

sleep "$settle"
run=1
while [ "$run" -le "$runs" ]; do
  read -r sim panel <"$tmp/run$run/pids"
  [ -r "/proc/$panel/stat" ] || { echo "idle-cpu: the panel of run $run did not start" >&2; cat "$tmp/run$run/panel.log" >&2; exit 2; }
  echo "$(cpu_ticks "$panel") $(cpu_ticks "$sim")" >"$tmp/run$run/start"
  run=$((run + 1))
done
t0=$(now_ns)
sleep "$seconds"
run=1
while [ "$run" -le "$runs" ]; do
  read -r sim panel <"$tmp/run$run/pids"
  echo "$(cpu_ticks "$panel") $(cpu_ticks "$sim")" >"$tmp/run$run/end"
  run=$((run + 1))
done
t1=$(now_ns)

results=""
run=1
while [ "$run" -le "$runs" ]; do
  read -r panel0 sim0 <"$tmp/run$run/start"
  read -r panel1 sim1 <"$tmp/run$run/end"
  pct=$(percent $((panel1 - panel0)) $((t1 - t0)))
  simpct=$(percent $((sim1 - sim0)) $((t1 - t0)))
  printf 'idle-cpu: %s run %d: panel %.2f %% of one core over %d s (simulator %.2f %%, %s)\n' \
    "$case" "$run" "$pct" "$seconds" "$simpct" "$platform"
  results="$results $pct"
  run=$((run + 1))
done

echo "$results" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v target="$target" -v name="$case" -v s="$seconds" '
  { v[NR] = $1; sum += $1 }
  END {
    mean = sum / NR
    for (i = 1; i <= NR; ++i) sq += (v[i] - mean) ^ 2
    sd = NR > 1 ? sqrt(sq / (NR - 1)) : 0
    printf "idle-cpu: %s: mean %.2f %% of one core, standard deviation %.2f, runs %.2f to %.2f (%d runs of %d s); target under %s %%\n",
           name, mean, sd, v[1], v[NR], NR, s, target
    exit (mean < target) ? 0 : 1
  }'
