#!/bin/sh
# The live chart's cost per acquisition tick, in process (offscreen), from
# build/bin/motavik_plot_bench: adding a sample, and adding it and drawing
# what it changed, for a window of 10 s, 60 s and 10 min with 4 and with all
# 7 lines of noisy readbacks; the whole chart drawn, and a recording opened,
# for comparison. Each benchmark runs RUNS times (5); printed is its CPU time
# per tick as the mean with the standard deviation over the runs, and the
# least and greatest run; at three ticks a second, 33 us a tick is 0.01 % of
# one core.
#
#   scripts/chart-bench.sh [BUILD_DIR]        RUNS sets the number of runs
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
runs=${RUNS:-5}
bench="$build/bin/motavik_plot_bench"
[ -x "$bench" ] || { echo "chart-bench: $bench not built" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One file per family: a CSV holds only the counters of its first benchmark.
for family in BM_PlotTick BM_PlotTickDrawn BM_PlotRedrawAll BM_OpenRecording; do
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --benchmark_filter="^$family(/|\$)" \
    --benchmark_repetitions="$runs" --benchmark_out="$out/$family.csv" --benchmark_out_format=csv >/dev/null 2>&1
done

# Rows of the CSV: a header naming the columns, then one row a run; the
# aggregate rows (_mean, _stddev, ...) are left out and worked out here.
awk -F, -v runs="$runs" '
  FNR == 1 { split("", col) }
  /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
  !col["name"] { next }
  {
    name = $col["name"]; gsub(/"/, "", name)
    if (name ~ /_(mean|median|stddev|cv)$/) next
    label = $col["label"]; gsub(/"/, "", label)
    if (!(name in n)) { order[++count] = name; labels[name] = label; unit[name] = $col["time_unit"] }
    v = $col["cpu_time"] + 0
    n[name]++; sum[name] += v; sq[name] += v * v
    if (!(name in lo) || v < lo[name]) lo[name] = v
    if (!(name in hi) || v > hi[name]) hi[name] = v
  }
  END {
    printf "CPU time per iteration: mean +- standard deviation [least-greatest] over %d runs\n", runs
    for (k = 1; k <= count; k++) {
      s = order[k]
      mean = sum[s] / n[s]
      var = n[s] > 1 ? (sq[s] - n[s] * mean * mean) / (n[s] - 1) : 0
      printf "%-26s %-8s %9.1f +- %6.1f [%.1f-%.1f] %s\n", s, labels[s], mean, sqrt(var > 0 ? var : 0), lo[s], hi[s], unit[s]
    }
  }' "$out/BM_PlotTick.csv" "$out/BM_PlotTickDrawn.csv" "$out/BM_PlotRedrawAll.csv" "$out/BM_OpenRecording.csv"
