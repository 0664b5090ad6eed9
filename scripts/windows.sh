#!/bin/sh
# The Windows stage, on a Debian machine: builds Qt for Windows once per
# machine (scripts/windows-qt.sh, from Debian's own source package, into the
# machine's cache folder), cross-builds with MinGW-w64 into build-windows/
# the panel (motavik2.exe), q7215ctl.exe, the core tests and the window
# tests, all statically linked, and runs under wine:
# - the core tests, and the window tests on Qt's offscreen platform;
# - q7215ctl.exe against the Linux build's simulated board
#   ('q7215ctl simulate --deterministic' on a pseudo-terminal, which the
#   wine prefix maps to COM5): id, get, set, dump, load and nvm-write, every
#   output and exit status equal to the Linux q7215ctl's against a second
#   simulated board, the chip's dumps byte for byte;
# - motavik2.exe on a virtual display against the simulated board on COM5,
#   through a tap that keeps what it sent (scripts/frame-tap.py): its
#   start-up traffic equal to the Linux panel's (and to the golden start-up
#   of tests/golden/traffic.txt), an edit made with the mouse reaching the
#   chip, a close without a signal leaving the chip as it was, its desk
#   remembered in the registry, and a screenshot of its main window
#   (docs/screenshot-windows-main.png) checked: not blank, the window's size;
# - the zip and the installer (NSIS): installed silently for this user and
#   for all users, the installed panel's --version, uninstalled leaving
#   nothing;
# - the 1 ms pause, measured.
#
#   scripts/windows.sh [LINUX_BUILD]     LINUX_BUILD: default build
#
# The wine prefix lives in build-windows/wine-prefix and is made without
# Mono or Gecko. Exit status: 0 green, 1 a step failed.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
linux_build=${1:-build}
win_build=build-windows
stage_start=$(date +%s)

say() { printf 'windows.sh: %s\n' "$*"; }
fail() { printf 'windows.sh: %s\n' "$*" >&2; exit 1; }

./scripts/install-deps.sh

export WINEPREFIX="$root/$win_build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

launcher=
command -v ccache >/dev/null 2>&1 && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache

# ---- The Linux q7215ctl, whose simulated board the smoke run talks to ------
linux_ctl=$root/$linux_build/bin/q7215ctl
if [ ! -x "$linux_ctl" ]; then
  say "building the Linux q7215ctl in $linux_build"
  nice cmake -S . -B "$linux_build" $launcher >/dev/null
  nice cmake --build "$linux_build" -j2 --target q7215ctl >/dev/null
fi

linux_panel=$root/$linux_build/bin/motavik2
[ -x "$linux_panel" ] || fail "no Linux panel in $linux_build (build it first: cmake --build $linux_build)"

# ---- Qt for Windows, once per machine --------------------------------------
qt_start=$(date +%s)
windows_qt=$(./scripts/windows-qt.sh -j2 | tail -n 1) || fail "Qt for Windows could not be built"
say "Qt for Windows: $windows_qt ($(( $(date +%s) - qt_start )) s)"

# ---- Cross-build -----------------------------------------------------------
say "cross-building motavik2.exe, q7215ctl.exe and the tests in $win_build"
nice cmake -S . -B "$win_build" --toolchain cmake/mingw-w64-x86_64.cmake $launcher \
  -DMOTAVIK_BUILD_GUI=ON -DMOTAVIK_WINDOWS_QT="$windows_qt" -DMOTAVIK_BUILD_BENCH=ON >/dev/null
# The prefix is made once, quietly; a wine server that stays up between the
# tests' runs saves each of them its start.
mkdir -p "$WINEPREFIX"
wineserver --kill >/dev/null 2>&1 || true
wineserver --persistent=300 >/dev/null 2>&1
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
wine wineboot --init >/dev/null 2>&1 || fail "wine cannot make its prefix in $WINEPREFIX"
build_start=$(date +%s)
nice cmake --build "$win_build" -j2 --target q7215ctl core_tests motavik_pause_timing motavik2 window_tests
say "cross-build took $(( $(date +%s) - build_start )) s"

# ---- Core and window tests under wine -----------------------------------------
tests_start=$(date +%s)
nice ctest --test-dir "$win_build" -L core --output-on-failure -j2 || fail "core tests failed under wine"
say "core tests under wine took $(( $(date +%s) - tests_start )) s"
tests_start=$(date +%s)
nice ctest --test-dir "$win_build" -L '^gui$' --output-on-failure -j2 || fail "window tests failed under wine"
say "window tests under wine (offscreen) took $(( $(date +%s) - tests_start )) s"

# ---- Smoke run -------------------------------------------------------------
work=$root/$win_build/smoke
rm -rf "$work"
mkdir -p "$work"
sim_pid=

stop_simulator() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}
trap 'stop_simulator; wineserver --kill >/dev/null 2>&1 || true' EXIT

# Starts a fresh simulated board; sets $pts to its pseudo-terminal.
start_simulator() {
  rm -f "$work/sim.port"
  "$linux_ctl" simulate --deterministic --port-file "$work/sim.port" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  tries=0
  while [ ! -s "$work/sim.port" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || fail "the simulated board did not start: $(cat "$work/sim.log")"
    kill -0 "$sim_pid" 2>/dev/null || fail "the simulated board ended: $(cat "$work/sim.log")"
    sleep 0.1
  done
  pts=$(cat "$work/sim.port")
}

# One side of the smoke run: every command against a fresh board, each
# command's standard output in a file of DIR, with its exit status.
#   run_side DIR PORT COMMAND...
run_side() {
  dir=$1 port=$2
  shift 2
  mkdir -p "$dir"
  step=0
  run() {
    step=$((step + 1))
    name=$(printf '%02d-%s' "$step" "$1")
    shift
    status=0
    ( cd "$dir" && timeout 120 "$@" >"$name.out" 2>"$name.err" ) || status=$?
    echo "$status" >"$dir/$name.status"
  }
  run id "$@" --port "$port" id
  run get "$@" --port "$port" get SG CM RUN
  run dump-before "$@" --port "$port" dump
  run set "$@" --port "$port" set SG=5 CM=current
  run dump-after-set "$@" --port "$port" dump
  # The dump taken first, read from a file and from standard input.
  run load-file "$@" --port "$port" load 03-dump-before.out
  run dump-after-load "$@" --port "$port" dump
  run set-again "$@" --port "$port" set SG=9
  run load-stdin sh -c '"$0" "$@" < 03-dump-before.out' "$@" --port "$port" load -
  run nvm-write "$@" --port "$port" nvm-write --dsr 0
  run dump-after-nvm "$@" --port "$port" dump
  run get-after "$@" --port "$port" get SG CM SAV
}

say "smoke run: the Linux q7215ctl against a simulated board"
start_simulator
run_side "$work/linux" "$pts" "$linux_ctl"
stop_simulator

say "smoke run: q7215ctl.exe under wine on COM5"
start_simulator
ln -sfn "$pts" "$WINEPREFIX/dosdevices/com5"
run_side "$work/windows" COM5 wine "$root/$win_build/bin/q7215ctl.exe"
stop_simulator
rm -f "$WINEPREFIX/dosdevices/com5"

# Every exit status and output equal: the dumps byte for byte, the other
# texts line by line (Windows ends their lines with CR LF, as it should).
# What went to standard error is shown when they differ (it names the
# ports, so it differs anyway).
differences=
for f in "$work"/linux/*.out "$work"/linux/*.status; do
  name=$(basename "$f")
  case $name in
    *dump*.out) cmp -s "$f" "$work/windows/$name" || differences="$differences $name" ;;
    *) tr -d '\r' <"$work/windows/$name" | cmp -s "$f" - || differences="$differences $name" ;;
  esac
done
if [ -n "$differences" ]; then
  for name in $differences; do
    echo "--- $name: Linux, then Windows" >&2
    cat -A "$work/linux/$name" >&2
    cat -A "$work/windows/$name" >&2
  done
  for f in "$work"/windows/*.err; do
    [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  fail "q7215ctl.exe under wine did not do what the Linux q7215ctl did:$differences"
fi
for s in "$work"/linux/*.status; do
  [ "$(cat "$s")" = 0 ] || fail "$(basename "$s" .status) ended with status $(cat "$s") on both builds"
done
grep -q '^Success!' "$work/linux/10-nvm-write.out" || fail "nvm-write did not succeed"
cmp -s "$work/linux/03-dump-before.out" "$work/linux/05-dump-after-set.out" &&
  fail "set changed nothing on the chip"
cmp -s "$work/linux/03-dump-before.out" "$work/linux/07-dump-after-load.out" ||
  fail "load did not bring the first dump back"
steps=$(ls "$work/linux"/*.status | wc -l)
say "smoke run: $steps commands, outputs and exit statuses equal; dumps equal byte for byte"

# Windows' own ways: the device manager's list (wine's has no USB port), the
# search that finds no bridge, and a port that is not there, each with the
# remedy Windows needs.
exe=$root/$win_build/bin/q7215ctl.exe
wine "$exe" list --json | tr -d '\r' | grep -qx '\[\]' || fail "q7215ctl.exe list did not list wine's (no) USB ports"
expect_failure() {  # EXPECTED-TEXT ARGUMENTS...
  expected=$1
  shift
  status=0
  wine "$exe" "$@" >/dev/null 2>"$work/expected.err" || status=$?
  [ "$status" = 1 ] || fail "q7215ctl.exe $*: exit status $status, not 1"
  grep -qF -- "$expected" "$work/expected.err" || fail "q7215ctl.exe $*: no \"$expected\" in: $(cat "$work/expected.err")"
  if grep -qE 'dialout|udev|/dev/' "$work/expected.err"; then fail "q7215ctl.exe $*: a Linux remedy: $(cat "$work/expected.err")"; fi
}
expect_failure "name its port with --port COM5" id
expect_failure "Cannot open COM9" --port COM9 id
say "Windows' own: the device list, no bridge, a missing port"

# ---- The panel under wine ----------------------------------------------------
. ./scripts/windows-panel-smoke.sh

# ---- The package ---------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
rm -rf "$win_build/package"
(cd "$win_build" && cpack -G ZIP -B package >/dev/null) || fail "cpack could not make the zip"
zip=$root/$win_build/package/motavik2-$version-windows-x86_64.zip
[ -f "$zip" ] || fail "no $zip"
contents=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$contents" = "README.md motavik2.exe q7215ctl.exe windows.md " ] || fail "the zip holds: $contents"
say "package: $(basename "$zip"): $contents"

# ---- The installer -----------------------------------------------------------
. ./scripts/windows-installer.sh

# ---- The 1 ms pause under wine ---------------------------------------------
say "$(wine "$root/$win_build/bin/motavik_pause_timing.exe" 1000 | tr -d '\r') under wine"
say "Windows stage took $(( $(date +%s) - stage_start )) s"
echo "windows.sh: passed"
