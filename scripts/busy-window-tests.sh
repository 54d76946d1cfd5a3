#!/usr/bin/env bash
# Runs the window test executables (gridscope and crossfix) several times in a
# row while stress-ng keeps every core busy, and prints how many runs passed.
#   scripts/busy-window-tests.sh [RUNS]       (default 5; BUILD_DIR, JOBS)
# The build must exist (scripts/setup-and-build.sh). stress-ng is started
# here and stopped here, by its own process id.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
RUNS="${1:-5}"
# Every shard at once (8 gridscope, 6 crossfix): a run lasts as long as its
# slowest shard, and the shards mostly wait on the programs they drive.
JOBS="${JOBS:-14}"
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (apt-get install stress-ng)" >&2; exit 2; }
cmake --build "$BUILD_DIR" -j "$(nproc)" --target gridscope_tests crossfix_tests
stress-ng --cpu "$(nproc)" --timeout 0 --quiet &
STRESS=$!
trap 'kill "$STRESS" 2>/dev/null || true; wait "$STRESS" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
passed=0
for run in $(seq 1 "$RUNS"); do
  start=$(date +%s)
  if ctest --test-dir "$BUILD_DIR" -R '^(gridscope|crossfix)_tests' --output-on-failure -j "$JOBS"; then
    passed=$((passed + 1))
    echo "busy run $run: passed in $(( $(date +%s) - start )) s (load $(cut -d' ' -f1 /proc/loadavg))"
  else
    echo "busy run $run: FAILED after $(( $(date +%s) - start )) s (load $(cut -d' ' -f1 /proc/loadavg))"
  fi
done
echo "busy window runs: $passed passed, $((RUNS - passed)) failed"
[ "$passed" -eq "$RUNS" ]
