#!/usr/bin/env bash
# Builds the read benchmarks (Release, no sanitizers, own build folder) and
# prints one table: format, file size, read speed, and that speed as a
# fraction of a plain read() of the same file in the same run.
#
#   bench/run.sh [benchmark-name...]     e.g. bench/run.sh bench_read_segy
#
# Environment: BUILD_DIR (default build-bench), QZ_BENCH_RUNS (paired rounds,
# default 5), QZ_TESTDATA_DIR (sample folder), TMPDIR (where inputs are made),
# BENCH_CPUS (taskset CPU list for the runs, e.g. 2).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQZ_SANITIZE=OFF -DQZ_BUILD_BENCH=ON -DQZ_BUILD_TESTS=OFF >/dev/null
mapfile -t available < <(cd "$root/bench" && ls bench_read_*.cpp | sed 's/\.cpp$//')
if [[ $# -gt 0 ]]; then benches=("$@"); else benches=("${available[@]}"); fi
ninja -C "$build" "${benches[@]}" >/dev/null

runner=()
if [[ -n "${BENCH_CPUS:-}" ]]; then runner=(taskset -c "$BENCH_CPUS"); fi

printf '%-8s %8s %8s %12s %8s\n' format MB MB/s plain-MB/s ratio
status=0
for b in "${benches[@]}"; do
  # Each benchmark prints: format MB MB/s plain-MB/s ratio (tab-separated).
  if ! out=$("${runner[@]}" "$build/bin/$b"); then status=1; fi
  while IFS=$'\t' read -r fmt mb rate plain ratio; do
    [[ -n "$fmt" ]] && printf '%-8s %8s %8s %12s %8s\n' "$fmt" "$mb" "$rate" "$plain" "$ratio"
  done <<<"$out"
done
exit $status
