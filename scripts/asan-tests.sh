#!/usr/bin/env bash
# The whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer (the asan preset): configure,
# build with one job per core, run ctest. Any sanitizer report fails the test that triggered it.
#   scripts/asan-tests.sh [build-folder]     (default: the preset's build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ $# -gt 0 ]; then
  cmake --preset asan -B "$1" >/dev/null
  build_dir=$1
else
  cmake --preset asan >/dev/null
  build_dir=build-asan
fi
cmake --build "$build_dir" -j"$jobs"
# The windows' tests draw offscreen; halt_on_error makes every report a failure.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:halt_on_error=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" -j"$jobs" --output-on-failure
