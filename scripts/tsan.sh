#!/bin/sh
# Builds the engine's tests (the core tests: the panel engine on its board
# thread, the queue, STOP cutting in, the golden traffic and the chaos run)
# with ThreadSanitizer, with clang, in build-tsan, and runs them. Any race
# reported fails the run.
#   scripts/tsan.sh                 every core test
#   scripts/tsan.sh 'PanelHost*'    a GoogleTest filter
set -eu
cd "$(dirname "$0")/.."
build=build-tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DMOTAVIK_BUILD_GUI=OFF -DMOTAVIK_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$build" -j4 --target core_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export TSAN_OPTIONS
"$build/bin/core_tests" --gtest_filter="${1:-*}"
