#!/bin/sh
# What the commands that read the chip cost on the wire: each run RUNS times
# (5) against the simulated board on the ideal line (--wire-speed, 111111
# baud) and behind the factory USB bridge (--bridge: 16 ms latency timer),
# the whole program from start to exit. Prints the median run in ms with the
# least and greatest in brackets, one row per command, as a Markdown table.
#
#   scripts/command-costs.sh [BUILD_DIR]
set -eu
runs=${RUNS:-5}

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
ctl="$build/bin/q7215ctl"
[ -x "$ctl" ] || { echo "command-costs: $ctl not built" >&2; exit 2; }

tmp=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# Serves the simulated board with the line options "$@"; sets $port.
serve() {
  [ -n "$sim" ] && { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
  rm -f "$tmp/port"
  "$ctl" simulate --deterministic "$@" --port-file "$tmp/port" >/dev/null 2>&1 &
  sim=$!
  tries=0
  until [ -s "$tmp/port" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "command-costs: the simulator did not start" >&2; exit 2; }
    sleep 0.1
  done
  port=$(cat "$tmp/port")
}

now_ns() { date +%s%N; }

# "median [least–greatest]" in ms of RUNS runs of q7215ctl with "$@".
measure() {
  : >"$tmp/times"
  i=0
  while [ "$i" -lt "$runs" ]; do
    # {v} takes 6 and 5 in turn, so that every set writes.
    v=$((6 - i % 2))
    words=$(echo "$*" | sed "s/{v}/$v/g")
    t0=$(now_ns)
    # shellcheck disable=SC2086  # the command's words
    "$ctl" --port "$port" $words >/dev/null
    t1=$(now_ns)
    echo $(((t1 - t0) / 1000)) >>"$tmp/times"
    i=$((i + 1))
  done
  sort -n "$tmp/times" | awk '{ v[NR] = $1 } END {
    printf "%.0f ms [%.0f–%.0f]", v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000 }'
}

# The commands, with their frames once the board's id is read (the table
# test tests/integration/q7215ctl/test_q7215ctl_frames.cpp holds them).
commands="get SG|get SG: command 1, 1 read
set SG={v}|set SG: command 1, 1 read, 1 write, 1 read-back
status|status: command 1, 12 reads, command 6, 3 reads
dump|dump: command 1, 42 reads"

ideal=$tmp/ideal
bridge=$tmp/bridge
serve --wire-speed
echo "$commands" | while IFS='|' read -r args label; do
  # shellcheck disable=SC2086  # the command's words
  measure $args >>"$ideal"
  echo >>"$ideal"
done
serve --wire-speed --bridge
echo "$commands" | while IFS='|' read -r args label; do
  # shellcheck disable=SC2086
  measure $args >>"$bridge"
  echo >>"$bridge"
done

echo "| Command (frames after the id) | Ideal line | Bridge, 16 ms |"
echo "|---|---|---|"
n=0
echo "$commands" | while IFS='|' read -r args label; do
  n=$((n + 1))
  echo "| \`q7215ctl $(echo "$args" | sed 's/{v}/6/')\` (${label#*: }) | $(sed -n "${n}p" "$ideal") | $(sed -n "${n}p" "$bridge") |"
done
