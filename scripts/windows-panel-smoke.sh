# The panel under wine, sourced by scripts/windows.sh (which sets root,
# linux_ctl, linux_panel, win_build, work, WINEPREFIX, say, fail,
# start_simulator and stop_simulator).
#
# On a virtual display (Xvfb, no window manager), against a fresh simulated
# board each time, through a tap that keeps what the panel sent
# (scripts/frame-tap.py), the Linux panel and motavik2.exe (on COM5) each:
# 1. start, run 4 s and close themselves (--exit-after-ms): the start-up
#    traffic of both equals the golden start-up (tests/golden/traffic.txt)
#    and each other; the chip is left as it was;
# 2. start on a fresh desk, get a click on the WD mask box (an edit: the
#    chip's mask register changes) and are closed with File, Quit (no
#    signal): both chips then hold the same words, unlike at the start; the
#    Windows panel's desk is remembered in the registry, and its main window
#    is photographed (docs/screenshot-windows-main.png: not blank, the
#    window's size).

panel_exe=$root/$win_build/bin/motavik2.exe
golden=$root/tests/golden/traffic.txt
shot=$root/docs/screenshot-windows-main.png
main_title="Q7215 Demo Board Serial Interface"
# Where the WD mask box and the File menu are in each main window, from its
# top-left corner (one layout table, but each system's style and fonts).
wd_mask_linux="360 225" wd_mask_windows="349 218"
file_menu_linux="20 9" file_menu_windows="16 10"

# ---- A virtual display ---------------------------------------------------------
display=
for n in 91 92 93 94 95 96 97 98 99; do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || fail "no free X display number for Xvfb"
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
tap_pid=
stop_tap() {
  if [ -n "$tap_pid" ]; then
    kill "$tap_pid" 2>/dev/null || true
    wait "$tap_pid" 2>/dev/null || true
    tap_pid=
  fi
}
trap 'stop_tap; stop_simulator; kill "$xvfb_pid" 2>/dev/null || true; wineserver --kill >/dev/null 2>&1 || true' EXIT
tries=0
until xdpyinfo -display "$display" >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || fail "Xvfb did not start on $display"
  sleep 0.1
done
export DISPLAY=$display

# Taps the simulated board's $pts; the panel's end is then $tap_pts, and
# what it sent goes to the file FRAMES.
start_tap() {  # FRAMES
  rm -f "$work/tap.port"
  python3 "$root/scripts/frame-tap.py" "$pts" "$work/tap.port" "$1" 2>"$work/tap.err" &
  tap_pid=$!
  tries=0
  while [ ! -s "$work/tap.port" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || fail "the tap did not start: $(cat "$work/tap.err")"
    sleep 0.1
  done
  tap_pts=$(cat "$work/tap.port")
}

# The main window of the panel, once it is shown (within 60 s).
main_window() {
  timeout 60 sh -c 'until xdotool search --onlyvisible --name "$0" 2>/dev/null | head -n 1 | grep .; do sleep 0.2; done' \
    "$main_title" || fail "the panel's main window did not show"
}

# Clicks at X,Y of the window WINDOW.
click() {  # WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# One side's two runs, in $work/panel-SIDE.
panel_side() {  # SIDE (linux or windows)
  side=$1
  dir=$work/panel-$side
  mkdir -p "$dir"
  case $side in
    linux) panel() { XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=xcb timeout 120 "$linux_panel" --port "$tap_pts" "$@"; } ;;
    windows) panel() { timeout 120 wine "$panel_exe" --port COM5 "$@"; } ;;
  esac

  # 1. Start-up and a close by itself.
  start_simulator
  "$linux_ctl" --port "$pts" dump >"$dir/chip-before.txt" || fail "$side: no dump of the fresh board"
  start_tap "$dir/startup-frames.txt"
  if [ "$side" = windows ]; then ln -sfn "$tap_pts" "$WINEPREFIX/dosdevices/com5"; fi
  status=0
  panel --exit-after-ms 4000 >"$dir/startup.out" 2>"$dir/startup.err" || status=$?
  stop_tap
  [ "$status" = 0 ] || fail "$side panel: exit status $status: $(cat "$dir/startup.err")"
  tr -d '\r' <"$dir/startup.out" | grep -qx 'link-state: OKAY!' ||
    fail "$side panel: the link was not OKAY: $(cat "$dir/startup.out" "$dir/startup.err")"
  "$linux_ctl" --port "$pts" dump >"$dir/chip-after-startup.txt"
  cmp -s "$dir/chip-before.txt" "$dir/chip-after-startup.txt" ||
    fail "$side panel: starting and closing changed the chip"
  stop_simulator

  # 2. An edit, then File, Quit.
  start_simulator
  start_tap "$dir/edit-frames.txt"
  if [ "$side" = windows ]; then ln -sfn "$tap_pts" "$WINEPREFIX/dosdevices/com5"; fi
  panel >"$dir/edit.out" 2>"$dir/edit.err" &
  panel_pid=$!
  window=$(main_window)
  sleep 2  # its first ticks drawn
  if [ "$side" = windows ]; then
    import -window "$window" "$shot" || fail "no screenshot of the Windows panel"
    shot_window_size=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
  fi
  eval "click \"\$window\" \$wd_mask_$side"
  sleep 1
  eval "click \"\$window\" \$file_menu_$side"
  sleep 0.5
  xdotool key Up Return
  status=0
  wait "$panel_pid" || status=$?
  stop_tap
  [ "$status" = 0 ] || fail "$side panel: File, Quit ended it with status $status: $(cat "$dir/edit.err")"
  "$linux_ctl" --port "$pts" dump >"$dir/chip-after-edit.txt"
  stop_simulator
  if cmp -s "$dir/chip-before.txt" "$dir/chip-after-edit.txt"; then
    fail "$side panel: the click on the WD mask box changed nothing on the chip"
  fi
}

# The Windows panel closed by the system: Ctrl-C in the console it was
# started from (cmd, which wine gives a console; the signal reaches the
# panel as the console's Ctrl-C), then the end of the session
# (WM_ENDSESSION, from wineboot). Each closes it between two sequences
# saying so, the chip left as it was, the desk remembered in the registry.
closed_by() {  # NAME EXPECTED-TEXT
  name=$1 expected=$2
  dir=$work/panel-windows
  wine reg delete 'HKCU\Software\motavik2' /f >/dev/null 2>&1 || true
  start_simulator
  "$linux_ctl" --port "$pts" dump >"$dir/chip-before-$name.txt"
  ln -sfn "$pts" "$WINEPREFIX/dosdevices/com5"
  case $name in
    ctrl-c) timeout 120 wine cmd /c "$(winepath -w "$panel_exe") --port COM5" >"$dir/$name.out" 2>"$dir/$name.err" & ;;
    session-end) timeout 120 wine "$panel_exe" --port COM5 >"$dir/$name.out" 2>"$dir/$name.err" & ;;
  esac
  closer=$!
  main_window >/dev/null
  sleep 2
  case $name in
    ctrl-c)
      pid=$(pgrep -f '^[A-Z]:[^ ]*motavik2\.exe --port COM5$' | head -n 1)  # not cmd's own
      [ -n "$pid" ] || fail "no motavik2.exe process to send Ctrl-C to"
      kill -INT "$pid" ;;
    session-end) timeout 60 wine wineboot --end-session >/dev/null 2>&1 || fail "wineboot --end-session failed" ;;
  esac
  tries=0
  while ! grep -qF "closed by $expected" "$dir/$name.out" "$dir/$name.err" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || fail "the panel did not say it was closed by $expected: $(cat "$dir/$name.out" "$dir/$name.err")"
    sleep 0.1
  done
  wait "$closer" 2>/dev/null || true
  "$linux_ctl" --port "$pts" dump >"$dir/chip-after-$name.txt"
  stop_simulator
  cmp -s "$dir/chip-before-$name.txt" "$dir/chip-after-$name.txt" || fail "closed by $expected, the panel changed the chip"
  wine reg query 'HKCU\Software\motavik2\motavik2\desk' >/dev/null 2>&1 ||
    fail "closed by $expected, the panel did not remember its desk"
}

say "the panel under wine: motavik2.exe and the Linux panel against simulated boards, on $display"
wine reg delete 'HKCU\Software\motavik2' /f >/dev/null 2>&1 || true
panel_side linux
panel_side windows
rm -f "$WINEPREFIX/dosdevices/com5"

# The same start-up on both, the golden one.
startup=$(sed -n '/^# start-up/,/^# [a-z]/p' "$golden" | sed -n 's/^frame //p')
count=$(printf '%s\n' "$startup" | wc -l)
printf '%s\n' "$startup" >"$work/golden-startup.txt"
for side in linux windows; do
  head -n "$count" "$work/panel-$side/startup-frames.txt" >"$work/panel-$side/startup-only.txt"
  cmp -s "$work/golden-startup.txt" "$work/panel-$side/startup-only.txt" || {
    diff "$work/golden-startup.txt" "$work/panel-$side/startup-only.txt" >&2 || true
    fail "the $side panel's start-up traffic is not the golden one"
  }
done
cmp -s "$work/panel-linux/chip-after-edit.txt" "$work/panel-windows/chip-after-edit.txt" || {
  diff "$work/panel-linux/chip-after-edit.txt" "$work/panel-windows/chip-after-edit.txt" >&2 || true
  fail "the edit left different chips on Linux and under wine"
}
say "the panel under wine: start-up traffic ($count frames) equal to the Linux panel's and the golden one; the edit reached the chip as on Linux; the closes left the chip as it was"

# Its desk, remembered in the registry (HKCU\Software\motavik2\motavik2).
wine reg query 'HKCU\Software\motavik2\motavik2' /s >"$work/registry.txt" 2>&1 ||
  fail "the Windows panel remembered nothing in the registry: $(cat "$work/registry.txt")"
tr -d '\r' <"$work/registry.txt" | grep -q 'REG_' || fail "no remembered setting in the registry: $(cat "$work/registry.txt")"

# The screenshot: the main window's size, and not blank.
size=$(identify -format '%wx%h' "$shot")
[ "$size" = "$shot_window_size" ] || fail "the screenshot is $size, the main window $shot_window_size"
colours=$(convert "$shot" -format '%k' info:)
[ "$colours" -ge 16 ] || fail "the screenshot is blank ($colours colours)"
say "the panel under wine: desk remembered in the registry; $(basename "$shot"): $size, $colours colours"

closed_by ctrl-c "Ctrl-C"
closed_by session-end "the end of the Windows session"
rm -f "$WINEPREFIX/dosdevices/com5"
say "the panel under wine: Ctrl-C in its console and the end of the session closed it, the chip as it was, the desk remembered"
