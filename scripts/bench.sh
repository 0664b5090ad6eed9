#!/bin/sh
# Builds and runs the benchmarks, then prints the figures the README quotes:
#   - CPU cost of the codec and of the engine's passes (in process);
#   - each board sequence over the serial port against the simulated board
#     at wire speed, as measured time / physical limit (every byte on the
#     wire x 11 bits / 111111 baud, plus the sequence's own pauses);
#   - start-up of motavik2 --simulate to the end of its first full read, and
#     its peak memory.
# Run it on a quiet machine: the wire figures are wall-clock times.
#   scripts/bench.sh            BUILD_DIR picks the build folder (build)
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
nice cmake --build "$build" -j"$(nproc)" --target motavik_bench motavik_wire_bench motavik2 >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "== CPU cost in process (loopback board, no pauses)"
"$build/bin/motavik_bench" --benchmark_counters_tabular=true 2>/dev/null

echo
echo "== Board sequences against the simulated board at wire speed"
"$build/bin/motavik_wire_bench" --benchmark_counters_tabular=true \
  --benchmark_out="$out/wire.csv" --benchmark_out_format=csv 2>/dev/null
echo
echo "sequence            measured ms   limit ms   ratio"
# The CSV has a header row naming each column; counters come last.
awk -F, '
  /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
  col["ratio"] && /^"BM_Wire/ {
    name = $1; gsub(/"|\/.*/, "", name); sub(/^BM_Wire/, "", name)
    printf "%-18s %11.1f %10.1f %7.3f\n", name, $col["real_time"], $col["limit_ms"], $col["ratio"]
  }' "$out/wire.csv"

echo
echo "== motavik2 --simulate: start-up to the end of the first full read, then exit"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} /usr/bin/time -f "wall %e s, peak RSS %M KiB" \
  "$build/bin/motavik2" --simulate --exit-after-ms 0 >/dev/null
