#!/bin/sh
# How fast a step response samples on the real serial path: the simulated
# board on a pseudo-terminal, at wire speed, on the ideal line
# (--wire-speed), behind the factory USB bridge (--bridge: 16 ms latency
# timer) and behind the bridge with low latency taken (--bridge
# --low-latency: the timer at 1 ms). Each line RUNS times (3): a step of the
# demand 300 -> 800 with 0.5 s before and 3 s after, the motor started for
# it (q7215ctl step --run, the capture the panel's Step Response runs too).
# Prints a Markdown table: samples per second (median [least–greatest]),
# the goal, the samples lost, and the median step time against the before
# time asked for. Then the same for the panel's own capture (its session,
# the engine on its board thread, the Step Response window's Start:
# motavik_step_shot --measure, offscreen), when it is built.
#
#   scripts/step-rate.sh [BUILD_DIR]
set -eu
runs=${RUNS:-3}

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
ctl="$build/bin/q7215ctl"
shot="$build/bin/motavik_step_shot"
[ -x "$ctl" ] || { echo "step-rate: $ctl not built" >&2; exit 2; }

tmp=$(mktemp -d)
sim=""
stop_sim() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=""
  fi
}
cleanup() {
  stop_sim
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# Serves the simulated board with the line options "$@"; sets $port.
serve() {
  stop_sim
  rm -f "$tmp/port"
  "$ctl" simulate --deterministic "$@" --port-file "$tmp/port" >/dev/null 2>&1 &
  sim=$!
  tries=0
  until [ -s "$tmp/port" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "step-rate: the simulator did not start" >&2; exit 2; }
    sleep 0.1
  done
  port=$(cat "$tmp/port")
}

# One JSON value of a capture's report: "key": value.
value() { sed -n "s/^ *\"$1\": \\([^,]*\\),*$/\\1/p" "$2"; }

# "| line | median [least–greatest] | goal | lost | step |" for RUNS runs.
measure() {
  line=$1
  goal=$2
  shift 2
  serve "$@"
  : >"$tmp/rates"
  : >"$tmp/lost"
  : >"$tmp/steps"
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$ctl" --port "$port" step --from 300 --to 800 --before 0.5 --after 3 --run --json >"$tmp/run.json"
    value sample_rate_hz "$tmp/run.json" >>"$tmp/rates"
    value lost "$tmp/run.json" >>"$tmp/lost"
    value step_time_s "$tmp/run.json" >>"$tmp/steps"
    i=$((i + 1))
  done
  rate=$(sort -n "$tmp/rates" | awk '{ v[NR] = $1 } END {
    printf "%.1f [%.1f–%.1f]", v[int((NR + 1) / 2)], v[1], v[NR] }')
  lost=$(awk '{ s += $1 } END { printf "%d", s }' "$tmp/lost")
  step=$(sort -n "$tmp/steps" | awk '{ v[NR] = $1 } END { printf "%.3f s", v[int((NR + 1) / 2)] }')
  met=$(sort -n "$tmp/rates" | awk -v goal="$goal" '{ v[NR] = $1 } END {
    print (v[int((NR + 1) / 2)] >= goal ? "met" : "MISSED") }')
  echo "| $line | $rate | $goal ($met) | $lost | $step |"
}

echo "Step response sampling, $runs runs a line (DI 300 -> 800, 0.5 s before, 3 s after):"
echo
echo "| line | samples per second | goal | lost | step sent at (0.5 s asked) |"
echo "|---|---|---|---|---|"
measure "ideal line (--wire-speed)" 45 --wire-speed
measure "16 ms bridge (--bridge)" 25 --wire-speed --bridge
measure "1 ms bridge (--bridge --low-latency)" 40 --wire-speed --bridge --low-latency

[ -x "$shot" ] || exit 0
# "| line | median [least–greatest] | goal | lost | step |" of the panel's
# capture, RUNS runs (each serves its own board on a pseudo-terminal).
measure_panel() {
  line=$1
  goal=$2
  : >"$tmp/panel"
  i=0
  while [ "$i" -lt "$runs" ]; do
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_CONFIG_HOME="$tmp" "$shot" --measure --line "$3" \
      2>/dev/null >>"$tmp/panel"
    i=$((i + 1))
  done
  # "panel LINE: N samples at R per second, L lost, step at S s"
  sed -n 's/^panel [^:]*: [0-9]* samples at \([0-9.]*\) per second, .*$/\1/p' "$tmp/panel" | sort -n >"$tmp/rates"
  sed -n 's/^.*, \([0-9]*\) lost, .*$/\1/p' "$tmp/panel" >"$tmp/lost"
  sed -n 's/^.*step at \([0-9.]*\) s$/\1/p' "$tmp/panel" | sort -n >"$tmp/steps"
  [ -s "$tmp/rates" ] || { echo "| $line | no run kept | $goal | | |"; return; }
  rate=$(awk '{ v[NR] = $1 } END { printf "%.1f [%.1f–%.1f]", v[int((NR + 1) / 2)], v[1], v[NR] }' "$tmp/rates")
  met=$(awk -v goal="$goal" '{ v[NR] = $1 } END { print (v[int((NR + 1) / 2)] >= goal ? "met" : "MISSED") }' "$tmp/rates")
  lost=$(awk '{ s += $1 } END { printf "%d", s }' "$tmp/lost")
  step=$(awk '{ v[NR] = $1 } END { printf "%.3f s", v[int((NR + 1) / 2)] }' "$tmp/steps")
  echo "| $line | $rate | $goal ($met) | $lost | $step |"
}

echo
echo "The panel's own capture (Step Response, Start; the same step):"
echo
echo "| line | samples per second | goal | lost | step sent at (0.5 s asked) |"
echo "|---|---|---|---|---|"
measure_panel "ideal line" 45 ideal
measure_panel "16 ms bridge" 25 bridge
measure_panel "1 ms bridge" 40 low-latency
