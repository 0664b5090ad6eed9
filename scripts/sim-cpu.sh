#!/bin/sh
# CPU cost of the simulated board alone, in its own process: q7215ctl
# simulate at wire speed behind the typical USB bridge, idle, then answering
# a client that reads the acquisition block every 333 ms (q7215ctl monitor),
# each for SECONDS, RUNS times (3). Prints each as percent of one core, from
# the process's user and system time in /proc/PID/stat: the median run with
# the least and greatest in brackets.
#
#   scripts/sim-cpu.sh [BUILD_DIR] [SECONDS]
set -eu
runs=${RUNS:-3}

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
seconds=${2:-30}
ctl="$build/bin/q7215ctl"
[ -x "$ctl" ] || { echo "sim-cpu: $ctl not built" >&2; exit 2; }

tmp=$(mktemp -d)
sim=""
client=""
cleanup() {
  [ -n "$client" ] && kill "$client" 2>/dev/null || true
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

"$ctl" simulate --bridge --port-file "$tmp/port" >/dev/null 2>&1 &
sim=$!
tries=0
until [ -s "$tmp/port" ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "sim-cpu: the simulator did not start" >&2; exit 2; }
  sleep 0.1
done
port=$(cat "$tmp/port")

# utime + stime in clock ticks: fields 14 and 15 of /proc/PID/stat, counted
# after the command name, which is in parentheses and may hold blanks.
cpu_ticks() { sed 's/^.*) //' "/proc/$sim/stat" | awk '{ print $12 + $13 }'; }
now_ns() { date +%s%N; }
hz=$(getconf CLK_TCK)

# Percent of one core over SECONDS.
measure() {
  ticks0=$(cpu_ticks)
  t0=$(now_ns)
  sleep "$seconds"
  ticks1=$(cpu_ticks)
  t1=$(now_ns)
  awk -v dt="$((ticks1 - ticks0))" -v hz="$hz" -v ns="$((t1 - t0))" 'BEGIN { printf "%.3f\n", 100 * dt / hz / (ns / 1e9) }'
}

# RUNS measurements of one state: the median, least and greatest.
summary() {
  i=0
  while [ "$i" -lt "$runs" ]; do measure; i=$((i + 1)); done | sort -n | awk -v what="$1" -v s="$seconds" '
    { v[NR] = $1 }
    END { printf "sim-cpu: %s: %.2f %% of one core [%.2f-%.2f] (%d runs of %d s)\n", what, v[int((NR + 1) / 2)], v[1], v[NR], NR, s }'
}

summary "idle"
"$ctl" --port "$port" monitor >/dev/null 2>&1 &
client=$!
sleep 2  # the client's first full read
summary "a block read every 333 ms"
