#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a given time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# Crashes are written to fuzz/crashes/; keep each as a regression input in
# fuzz/corpus/<target>/ once fixed. The corpus folders are replayed first.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -DMOTAVIK_FUZZ=ON -DMOTAVIK_BUILD_GUI=OFF \
  -DMOTAVIK_BUILD_TESTS=OFF -DMOTAVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
mkdir -p fuzz/crashes
status=0
for exe in "$build"/bin/fuzz_*; do
  name=$(basename "$exe")
  mkdir -p "fuzz/corpus/$name"
  work=$(mktemp -d)
  echo "== $name: $seconds s"
  if ! "$exe" "$work" "fuzz/corpus/$name" -max_total_time="$seconds" -timeout=10 \
      -artifact_prefix="fuzz/crashes/$name-" -print_final_stats=1 2>"$work.log"; then
    status=1
    tail -30 "$work.log"
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work.log" || true
  fi
  rm -rf "$work" "$work.log"
done
exit $status
