#!/bin/sh
# Builds and runs the soak test: the panel engine against the simulated board
# on a pseudo-terminal, through the real serial port and real pauses, with
# faulty replies and unplug/replug cycles. It prints its figures (ticks,
# cycles, worst tick against its bound, link losses and recoveries).
#   scripts/soak.sh                                 10000 ticks, 1000 cycles
#   SOAK_TICKS=200 SOAK_CYCLES=20 scripts/soak.sh   a short run
# SOAK_SEED changes the pattern of faults. BUILD_DIR picks the build folder.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
nice cmake --build "$build" -j"$(nproc)" --target soak_tests >/dev/null
start=$(date +%s)
status=0
QT_QPA_PLATFORM=offscreen "$build/bin/soak_tests" || status=$?
echo "soak.sh: $(( $(date +%s) - start )) s, exit $status"
exit $status
