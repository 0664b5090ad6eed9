#!/bin/sh
# Measures how long the panel holds its window, and how soon a STOP reaches
# the board, two ways.
#
# First motavik_window_stall (bench/window_stall.cpp): the panel's own
# session clicking every button a user clicks (Update IC >> GUI, Update GUI
# >> IC, Write NVM, ...) against the board on a pseudo-terminal, a timer on
# the window's thread noting its lateness, the STOP's arrival from the
# board's own record.
#
# Then from outside the process: the panel program runs under Xvfb against the simulated
# board of `q7215ctl simulate` (the ideal line, then behind the 16 ms bridge
# of --bridge), traced by strace; xdotool presses the keys.
#
#  - The window's stall: the longest stretch of the main thread between the
#    return of its event loop's poll and the next poll, in each phase:
#    start-up (the full read), idle ticks, F5 (Update IC >> GUI), F6 (Single
#    Capture), the re-read when a silent board (the simulator stopped with
#    SIGSTOP) answers again (SIGCONT).
#  - STOP: Ctrl+. pressed during Single Capture; from the press to the write
#    of the STOP frame on the board thread, plus the frame's time on the line
#    (the bridge's 1 ms USB frame and 13 bytes at 111111 baud).
#
#   scripts/stall-bench.sh [build]      (default build: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
panel=$build/bin/motavik2
ctl=$build/bin/q7215ctl
work=$(mktemp -d)
trap 'kill $(cat "$work"/pids 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
echo $! >>"$work/pids"
export DISPLAY=$display XDG_CONFIG_HOME=$work/config
sleep 1
command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & echo $! >>"$work/pids"; }

mark() { echo "$1 $(date +%s.%N)" >>"$work/marks"; }

run_line() {  # $1: name, $2...: simulate options
  name=$1
  shift
  rm -f "$work/port" "$work/marks"
  "$ctl" simulate "$@" --port-file "$work/port" >/dev/null 2>&1 &
  sim=$!
  echo $sim >>"$work/pids"
  while [ ! -s "$work/port" ]; do sleep 0.05; done
  mark start
  strace -f -ttt -T -xx -e trace=poll,ppoll,write -o "$work/trace" "$panel" --port "$(cat "$work/port")" \
    >/dev/null 2>&1 &
  tracer=$!
  sleep 3
  mark idle
  sleep 3
  win=$(xdotool search --name "Q7215" | head -n 1)
  xdotool windowfocus "$win" 2>/dev/null || true
  mark F5
  xdotool key F5
  sleep 2
  mark F6
  xdotool key F6
  sleep 2
  mark silent
  kill -STOP "$sim"
  sleep 2
  mark answers
  kill -CONT "$sim"
  sleep 3
  mark stop
  xdotool key F6
  sleep 0.15
  mark press
  xdotool key ctrl+period
  sleep 2
  mark end
  xdotool key ctrl+q
  sleep 1
  kill "$tracer" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || true
  kill "$sim" 2>/dev/null || true
  python3 - "$name" "$work/trace" "$work/marks" <<'PY'
import re, sys
name, trace, marks = sys.argv[1], sys.argv[2], sys.argv[3]
phases = [l.split() for l in open(marks)]
times = {k: float(t) for k, t in phases}
lines = open(trace).read().splitlines()
main = int(lines[0].split()[0])
polls = []  # (enter, return) of the main thread's polls
pending = {}
writes = []  # (time, bytes) of 13-byte writes
for l in lines:
    m = re.match(r"(\d+)\s+([\d.]+)\s+(.*)", l)
    if not m:
        continue
    pid, t, rest = int(m.group(1)), float(m.group(2)), m.group(3)
    dur = re.search(r"<([\d.]+)>$", rest)
    if pid == main and re.match(r"p?poll\(", rest):
        if "<unfinished" in rest:
            pending[pid] = t
        elif dur:
            polls.append((t, t + float(dur.group(1))))
    elif pid == main and rest.startswith("<... ") and "poll resumed" in rest and dur:
        polls.append((pending.pop(pid, t), t))
    w = re.match(r'write\(\d+, "((?:\\x[0-9a-f]{2}){13})"', rest)
    if w:
        writes.append((t, bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", w.group(1)))))
polls.sort()
def stall(a, b):
    worst = 0.0
    for (e1, r1), (e2, r2) in zip(polls, polls[1:]):
        if r1 >= a and e2 <= b:
            worst = max(worst, e2 - r1)
    return worst * 1000
order = ["start", "idle", "F5", "F6", "silent", "answers", "stop", "end"]
label = {"start": "start-up (full read)", "idle": "idle ticks", "F5": "F5 Update IC >> GUI",
         "F6": "F6 Single Capture", "silent": "silent board", "answers": "re-read, board answers again",
         "stop": "Single Capture, STOP"}
for a, b in zip(order, order[1:]):
    print(f"{name:8} {label[a]:32} longest window stall {stall(times[a], times[b]):6.1f} ms")
press = times["press"]
stops = [t for t, f in writes if t >= press and f[1] == 0x41 and ((f[2] >> 4) | (f[3] & 0xF0)) == 27]
if stops:
    line_ms = 1.0 + 13 * 11 / 111111 * 1000
    print(f"{name:8} STOP: press to the frame written {1000 * (stops[0] - press):6.1f} ms, "
          f"+ {line_ms:.1f} ms on the line (and the bridge's latency timer for its echo, not its delivery)")
else:
    print(f"{name:8} STOP: no STOP frame written after the press")
PY
}

echo "== in process: a timer on the window's thread, the board's record of the STOP"
"$build/bin/motavik_window_stall" 2>/dev/null | grep -v '^motavik2:'
echo "== from outside: the panel program under strace, keys pressed by xdotool"
run_line ideal 2>/dev/null
run_line bridge --bridge 2>/dev/null
