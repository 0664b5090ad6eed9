#!/bin/sh
# Builds and runs the benchmarks, then prints the figures the README quotes:
#   - CPU cost of the codec and of the engine's passes (in process);
#   - each board sequence over the serial port against the simulated board,
#     as measured time / its bound (the same traffic on the ideal line: every
#     byte x 11 bits / 111111 baud, each pause from its request being in at
#     the board), side by side for the line alone, the USB bridge with its
#     16 ms latency timer, and the bridge with low latency (1 ms);
#   - the live chart's cost per tick with noisy readbacks (offscreen);
#   - start-up of motavik2 --simulate to the end of its first full read, and
#     its peak memory.
# Run it on a quiet machine: the wire figures are wall-clock times.
#   scripts/bench.sh            BUILD_DIR picks the build folder (build)
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
nice cmake --build "$build" -j"$(nproc)" --target motavik_bench motavik_wire_bench motavik_plot_bench motavik2 >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "== CPU cost in process (loopback board, no pauses)"
"$build/bin/motavik_bench" --benchmark_counters_tabular=true 2>/dev/null

echo
echo "== Board sequences against the simulated board, over the serial port"
# One run per line in front of the board: the line alone, the USB bridge with
# its 16 ms latency timer, the same bridge with low latency (1 ms).
for profile in wire bridge16 bridge1; do
  WIRE_BENCH_PROFILE=$profile "$build/bin/motavik_wire_bench" \
    --benchmark_out="$out/$profile.csv" --benchmark_out_format=csv >/dev/null 2>"$out/$profile.err" || {
    cat "$out/$profile.err" >&2
    exit 1
  }
  grep 'below 1' "$out/$profile.err" >&2 || true
done
echo
echo "Bound: the same traffic on the ideal line (every byte at 11 bits / 111111"
echo "baud, each pause from its request being in at the board). Each column: the"
echo "median run in ms and as a ratio to the bound; for the bridge, in brackets,"
echo "the ratio the line and bridge model alone gives (no program time), what no"
echo "program could beat with this traffic. A run below its bound is a bug (!)."
echo
# Each CSV has a header row naming its columns; counters come last.
awk -F, '
  FNR == 1 { file++ }
  /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[file, $i] = i }; next }
  col[file, "ratio"] && /^"BM_Wire/ {
    name = $1; gsub(/"|\/.*/, "", name); sub(/^BM_Wire/, "", name)
    name = tolower(substr(name, 1, 1)) substr(name, 2); gsub(/[A-Z]/, " &", name); name = tolower(name)
    if (!(name in seen)) { seen[name] = 1; order[++n] = name }
    bound[name] = $col[file, "bound_ms"]
    ratio[name, file] = $col[file, "median_ratio"]
    ms[name, file] = ratio[name, file] * bound[name]
    floor[name, file] = $col[file, "floor_ratio"]
    if ($col[file, "below_bound"] + 0 > 0 || $col[file, "ratio"] + 0 < 1) low[name, file] = 1
  }
  END {
    printf "%-11s %8s  %-15s  %-24s  %-24s\n", "sequence", "bound ms", "ideal wire", "bridge 16 ms", "bridge 1 ms"
    for (k = 1; k <= n; k++) {
      s = order[k]
      printf "%-11s %8.1f", s, bound[s]
      for (f = 1; f <= 3; f++) {
        printf "  %7.1f %5.3f%s", ms[s, f], ratio[s, f], (low[s, f] ? "!" : " ")
        if (f > 1) printf " (%5.3f)", floor[s, f]
        if (low[s, f]) bad = 1
      }
      printf "\n"
    }
    if (bad) print "! below the bound: a bug in a sequence, the simulation or the bound"
  }' "$out/wire.csv" "$out/bridge16.csv" "$out/bridge1.csv"

echo
echo "== Live chart per tick, noisy readbacks (window s / all 7 lines 0|1), offscreen"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/motavik_plot_bench" 2>/dev/null

echo
echo "== motavik2 --simulate: start-up to the end of the first full read, then exit"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} /usr/bin/time -f "wall %e s, peak RSS %M KiB" \
  "$build/bin/motavik2" --simulate --exit-after-ms 0 >/dev/null
