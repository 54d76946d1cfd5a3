#!/usr/bin/env bash
# Fuzzes one target: run.sh TARGET [MINUTES [LIBFUZZER-OPTION...]]
# (MINUTES default 10; the options go to the fuzzer after the script's own).
# Builds with QZ_FUZZ=ON in its own folder (build-fuzz, or $FUZZ_BUILD_DIR),
# then runs $FUZZ_JOBS processes (default: every core) for MINUTES. Inputs that
# grow coverage go to build-fuzz/corpus/TARGET; inputs that crash, leak or
# hang go to fuzz/findings/TARGET (add each, once fixed, to fuzz/corpus/TARGET).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: fuzz/run.sh TARGET [MINUTES [LIBFUZZER-OPTION...]]  (targets: the rows of fuzz/targets.cpp)" >&2
  exit 2
fi
target="$1"
minutes="${2:-10}"
shift $(($# < 2 ? $# : 2))
for option in "$@"; do
  case "$option" in -*=*) ;; *) echo "fuzzer options take the form -name=value: $option" >&2; exit 2 ;; esac
done
case "$target" in *[!a-z0-9_]*|"") echo "bad target name: $target" >&2; exit 2 ;; esac
case "$minutes" in *[!0-9]*|"") echo "MINUTES must be a whole number" >&2; exit 2 ;; esac
build="${FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"
seeds="fuzz/corpus/$target"
if [ ! -d "$seeds" ]; then
  echo "no corpus folder $seeds" >&2
  exit 2
fi

# Runs for other targets may share the build folder: one configures and
# builds at a time (two links of one library at once leave it cut short).
mkdir -p "$build"
(
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQZ_FUZZ=ON -DQZ_BUILD_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" --target "fuzz_$target" -j "$jobs"
) 9>"$build/.build-lock"

root="$(pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work="$build/corpus/$target"
findings="$root/fuzz/findings/$target"
logs="$build/logs/$target"
mkdir -p "$work" "$findings" "$logs"
args=(-max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3
      -artifact_prefix="$findings/" -print_final_stats=1)
# The shared numbers, then the target's own labels and keywords.
dict="$build/dicts/$target.dict"
mkdir -p "$build/dicts"
cat fuzz/dict/numbers.dict > "$dict"
if [ -f "fuzz/dict/$target.dict" ]; then cat "fuzz/dict/$target.dict" >> "$dict"; fi
args+=(-dict="$dict")
# Each job writes fuzz-N.log in the log folder; the grown corpus is shared.
cd "$logs"
# Every input is written to a file; keep those files in memory when possible.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$build/bin/fuzz_$target" "${args[@]}" "$@" -jobs="$jobs" -workers="$jobs" "$work" "$root/$seeds"
