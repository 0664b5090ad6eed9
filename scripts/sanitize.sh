#!/bin/sh
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs every test but the soak. Any report fails the run:
# leaks are detected, and undefined behaviour halts the test that hit it.
# Leaks inside Qt's and fontconfig's own libraries are suppressed
# (scripts/lsan.supp); nothing of ours is.
#   scripts/sanitize.sh
set -eu
cd "$(dirname "$0")/.."
build=build-asan
cmake -S . -B "$build" -DMOTAVIK_SANITIZE=ON -DMOTAVIK_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$build" -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1
LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
ctest --test-dir "$build" --output-on-failure -LE soak -j"$(nproc)"
