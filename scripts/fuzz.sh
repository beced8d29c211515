#!/usr/bin/env bash
# Builds the core's libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a given time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is the time per target (default 300); TARGET is one or more of
# request, settings_text, store_round_trip (default: all, one after the
# other). Each run starts from fuzz/corpus/<target> and
# fuzz/regressions/<target> and grows a working corpus in
# build/fuzz/work/<target> that later runs reuse. An input that crashes or
# breaks a checked property is written to build/fuzz/found/<target>/: add it
# to fuzz/regressions/<target>/ with the fix, and the ordinary test run
# replays it from then on. The last lines of each run's log (coverage,
# corpus size, executions) are printed at the end.
#
# Environment: VELLAMIR_FUZZ_BUILD_DIR (default build/fuzz), VELLAMIR_JOBS,
# FUZZ_NICE (default 10: the fuzzers yield to other work on the machine),
# FUZZ_PARALLEL=1 to run the targets at the same time instead of in turn.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELLAMIR_FUZZ_BUILD_DIR:-$ROOT/build/fuzz}"
JOBS="${VELLAMIR_JOBS:-2}"
SECONDS_PER_TARGET="${1:-300}"
shift || true
TARGETS=("$@")
if [ "${#TARGETS[@]}" -eq 0 ]; then TARGETS=(request settings_text store_round_trip); fi

command -v clang++ >/dev/null || { echo "clang++ is missing: run scripts/setup.sh" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLAMIR_FUZZ=ON -DVELLAMIR_BUILD_TESTS=OFF -DVELLAMIR_BUILD_SHELL=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]/#/vellamir-fuzz-}"

# The store target writes its file here; a memory file system keeps the
# many small writes off the disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_target() {
  local target="$1"
  local work="$BUILD/work/$target" found="$BUILD/found/$target" log="$BUILD/logs/$target.log"
  mkdir -p "$work" "$found" "$(dirname "$log")"
  echo "== $target: ${SECONDS_PER_TARGET}s (log: $log)"
  local result=0
  nice -n "${FUZZ_NICE:-10}" "$BUILD/fuzz/vellamir-fuzz-$target" "$work" \
    "$ROOT/fuzz/corpus/$target" "$ROOT/fuzz/regressions/$target" \
    -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$found/" >"$log" 2>&1 || result=1
  {
    echo "== $target ended$([ "$result" = 0 ] || echo ": FOUND something, see $log and $found/")"
    grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 || true
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" || true
  }
  return "$result"
}

status=0
if [ "${FUZZ_PARALLEL:-0}" = "1" ]; then
  pids=()
  for target in "${TARGETS[@]}"; do run_target "$target" & pids+=("$!"); done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
else
  for target in "${TARGETS[@]}"; do run_target "$target" || status=1; done
fi
exit "$status"
