#!/bin/sh
# Builds and runs the benchmarks, then prints the figures docs/performance.md quotes,
# each as the median over RUNS runs with the least and greatest run:
#   - CPU cost of the codec and of the engine's passes (in process);
#   - each board sequence over the serial port against the simulated board,
#     as measured time / its bound (the same traffic on the ideal line: every
#     byte x 11 bits / 111111 baud, each pause from its request being in at
#     the board), side by side for the line alone, the USB bridge with its
#     16 ms latency timer, and the bridge with low latency (1 ms); whether the
#     board got every pause in full; what the line and bridge model alone
#     gives, and what pausing from a 4 ms drain would cost there;
#   - how long a polling tick holds the window with a healthy board and with
#     one that falls silent, and how soon "Board Error!" shows
#     (bench/silent_ticks.cpp);
#   - the live chart's cost per tick with noisy readbacks (offscreen,
#     scripts/chart-bench.sh: the mean with its standard deviation);
#   - start-up of motavik2 --simulate to the end of its first full read, and
#     its peak memory.
# The wire figures are wall-clock times: on a busy machine the ratios rise
# and spread, the model's figures do not move.
#   scripts/bench.sh            BUILD_DIR picks the build folder (build),
#                               RUNS the number of runs (5), BENCH_OUT a
#                               folder to keep the raw results in
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${RUNS:-5}
cmake -S . -B "$build" >/dev/null
nice cmake --build "$build" -j"$(nproc)" --target motavik_bench motavik_wire_bench motavik_plot_bench motavik_silent_ticks motavik2 >/dev/null
if [ -n "${BENCH_OUT:-}" ]; then
  out=$BENCH_OUT
  mkdir -p "$out"
else
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

# Shared by the tables below: the median, least and greatest of a list of
# numbers separated by blanks (mawk has no sort of its own).
stats='
  function sorted(list, a,   n, i, j, v) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > v + 0; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return n
  }
  function median(list,   a, n) { n = sorted(list, a); return n ? (n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2) : 0 }
  function least(list,   a, n) { n = sorted(list, a); return n ? a[1] : 0 }
  function most(list,   a, n) { n = sorted(list, a); return n ? a[n] : 0 }
  # Each CSV has a header row naming its columns; repetitions are rows of
  # the same name; the aggregate rows (_mean, _median, ...) are left out.
  /^name,/ { file++; ncol[file] = NF; for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[file, $i] = i; colname[file, i] = $i }; next }
  { name = $1; gsub(/"/, "", name) }
  name ~ /_(mean|median|stddev|cv)$/ { next }
'

echo "== CPU cost in process (loopback board, no pauses), CPU time; median of $runs runs [least-greatest]"
# One file per benchmark: a CSV holds only the counters of its first one.
files=""
for name in $("$build/bin/motavik_bench" --benchmark_list_tests); do
  files="$files $out/cpu-$name.csv"
  "$build/bin/motavik_bench" --benchmark_filter="^$name\$" --benchmark_repetitions="$runs" \
    --benchmark_out="$out/cpu-$name.csv" --benchmark_out_format=csv >/dev/null 2>&1
done
awk -F, "$stats"'
  col[file, "cpu_time"] && name ~ /^BM_/ {
    sub(/\/.*/, "", name)
    if (!(name in t)) order[++n] = name
    t[name] = t[name] " " $col[file, "cpu_time"]; unit[name] = $col[file, "time_unit"]
    # Counters come after the error message.
    for (i = col[file, "error_message"] + 1; i <= ncol[file]; i++) {
      if (!((name, i) in counter)) counters[name] = counters[name] " " i
      counter[name, i] = counter[name, i] " " $i; counterName[name, i] = colname[file, i]
    }
  }
  END {
    for (k = 1; k <= n; k++) {
      s = order[k]
      f = unit[s] == "ns" && median(t[s]) >= 1000 ? 1000 : 1
      printf "%-36s %9.1f %s [%.1f-%.1f]", s, median(t[s]) / f, (f > 1 ? "us" : unit[s]), least(t[s]) / f, most(t[s]) / f
      m = split(counters[s], c, " ")
      for (j = 1; j <= m; j++) printf ", %s %g", counterName[s, c[j]], median(counter[s, c[j]])
      printf "\n"
    }
  }' $files

echo
echo "== Board sequences against the simulated board, over the serial port"
# One run per line in front of the board: the line alone, the USB bridge with
# its 16 ms latency timer, the same bridge with low latency (1 ms).
for profile in wire bridge16 bridge1; do
  WIRE_BENCH_PROFILE=$profile "$build/bin/motavik_wire_bench" --benchmark_repetitions="$runs" \
    --benchmark_out="$out/$profile.csv" --benchmark_out_format=csv >/dev/null 2>"$out/$profile.err" || {
    cat "$out/$profile.err" >&2
    exit 1
  }
  grep 'below 1\|short' "$out/$profile.err" >&2 || true
done
echo
echo "Bound: the same traffic on the ideal line (every byte at 11 bits / 111111"
echo "baud, each pause from its request being in at the board). Each column: the"
echo "median run in ms and as a ratio to the bound, median over $runs runs with the"
echo "least and greatest ratio in brackets. A run below its bound is a bug (!)."
echo
awk -F, "$stats"'
  col[file, "ratio"] && name ~ /^BM_Wire/ {
    sub(/\/.*/, "", name); sub(/^BM_Wire/, "", name); gsub(/[A-Z]/, " &", name); name = tolower(substr(name, 2))
    sub(/^nvm/, "NVM", name); sub(/^clear/, "Clear", name)
    if (!(name in seen)) { seen[name] = 1; order[++n] = name }
    bound[name] = $col[file, "bound_ms"]
    ratio[name, file] = ratio[name, file] " " $col[file, "median_ratio"]
    if ($col[file, "below_bound"] + 0 > 0) low[name, file] = 1
    pauses[name, file] += $col[file, "pauses"]; shorts[name, file] += $col[file, "short_pauses"]
    m = $col[file, "least_margin_us"] + 0
    if (!((name, file) in margin) || m < margin[name, file]) margin[name, file] = m
    lateMedian[file] = lateMedian[file] " " $col[file, "late_us_median"]
    if ($col[file, "late_us_max"] + 0 > lateMost[file]) lateMost[file] = $col[file, "late_us_max"] + 0
    floor[name, file] = $col[file, "floor_ms"]; drain[name, file] = $col[file, "drain4_ms"]
  }
  END {
    printf "%-11s %8s  %-23s  %-23s  %-23s\n", "sequence", "bound ms", "ideal wire", "bridge 16 ms", "bridge 1 ms"
    for (k = 1; k <= n; k++) {
      s = order[k]
      printf "%-11s %8.1f", s, bound[s]
      for (f = 1; f <= 3; f++) {
        r = median(ratio[s, f])
        printf "  %7.1f %5.3f [%5.3f-%5.3f]%s", r * bound[s], r, least(ratio[s, f]), most(ratio[s, f]), (low[s, f] ? "!" : " ")
        if (low[s, f]) bad = 1
      }
      printf "\n"
    }
    if (bad) print "! below the bound: a bug in a sequence, the simulation or the bound"
    print ""
    print "Pauses at the board (quiet from the last byte of a request in to the first bit"
    print "of the next), over all runs: checked, short of the pause asked, and the least"
    print "margin over the pause asked in us."
    printf "%-11s  %-22s  %-22s  %-22s\n", "sequence", "ideal wire", "bridge 16 ms", "bridge 1 ms"
    for (k = 1; k <= n; k++) {
      s = order[k]
      printf "%-11s", s
      for (f = 1; f <= 3; f++) printf "  %5d %3d %12.1f", pauses[s, f], shorts[s, f], margin[s, f]
      printf "\n"
    }
    printf "How late the simulated board replied against the model, in us, the median of each\n"
    printf "run (median run [greatest]): wire %.0f [%.0f], bridge 16 ms %.0f [%.0f], bridge 1 ms %.0f [%.0f];\n",
      median(lateMedian[1]), most(lateMedian[1]), median(lateMedian[2]), most(lateMedian[2]),
      median(lateMedian[3]), most(lateMedian[3])
    latest = lateMost[1]; if (lateMost[2] > latest) latest = lateMost[2]; if (lateMost[3] > latest) latest = lateMost[3]
    printf "the latest single reply: %.0f us\n", latest
    print ""
    print "The line and bridge model alone (no program time), in ms: the link pausing"
    print "from its own reckoning, and pausing from the return of a drain that polls"
    print "every 4 ms (the driver of a USB bridge), which the link does not."
    printf "%-11s  %-17s  %-17s  %-17s\n", "sequence", "ideal wire", "bridge 16 ms", "bridge 1 ms"
    printf "%-11s  %-17s  %-17s  %-17s\n", "", "reckoned drain4", "reckoned drain4", "reckoned drain4"
    for (k = 1; k <= n; k++) {
      s = order[k]
      printf "%-11s", s
      for (f = 1; f <= 3; f++) printf "  %8.1f %8.1f", floor[s, f], drain[s, f]
      printf "\n"
    }
  }' "$out/wire.csv" "$out/bridge16.csv" "$out/bridge1.csv"

echo
echo "== Polling ticks with a healthy board and one that falls silent, over the serial port (ms, wall clock)"
"$build/bin/motavik_silent_ticks"

echo
echo "== Live chart per tick, noisy readbacks (window s / all 7 lines 0|1), offscreen"
RUNS=$runs scripts/chart-bench.sh "$build"

echo
echo "== motavik2 --simulate: start-up to the end of the first full read, then exit; median of $runs runs [least-greatest]"
: >"$out/start.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} /usr/bin/time -a -o "$out/start.txt" -f "%e %M" \
    "$build/bin/motavik2" --simulate --exit-after-ms 0 >/dev/null 2>&1
  i=$((i + 1))
done
awk "$stats"'
  { wall = wall " " $1; rss = rss " " $2 }
  END {
    printf "wall %.2f s [%.2f-%.2f], peak RSS %.1f MB [%.1f-%.1f]\n", median(wall), least(wall), most(wall),
      median(rss) / 1024, least(rss) / 1024, most(rss) / 1024
  }' "$out/start.txt"
