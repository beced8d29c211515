#!/usr/bin/env bash
# Installs what is missing, builds everything (Debug, tests on) and runs
# every test: the core's unit tests, the interface's tests, the end-to-end
# tests in headless Chromium and the window smoke test under Xvfb. Then it
# builds the core and its C++ tests a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs those tests again (the interface's
# tests run once); VELLAMIR_SANITIZE_RUN=0 leaves that second run out.
# With VELLAMIR_WINDOWS_RUN=1, scripts/windows-test.sh then cross-builds
# the core and vellamir-cli for Windows and runs their tests under Wine.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELLAMIR_TEST_BUILD_DIR:-$ROOT/build/test}"
JOBS="${VELLAMIR_JOBS:-$(nproc)}"

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLAMIR_BUILD_TESTS=ON
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 900

if [ "${VELLAMIR_SANITIZE_RUN:-1}" != "0" ]; then
  SANITIZE_BUILD="${VELLAMIR_SANITIZE_BUILD_DIR:-$ROOT/build/test-sanitize}"
  cmake -S "$ROOT" -B "$SANITIZE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLAMIR_BUILD_TESTS=ON \
    -DVELLAMIR_BUILD_SHELL=OFF -DVELLAMIR_SANITIZE=ON
  cmake --build "$SANITIZE_BUILD" -j "$JOBS"
  cd "$SANITIZE_BUILD"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}" \
  LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan-suppressions.txt}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    ctest --output-on-failure -j "$JOBS" --timeout 900
fi

if [ "${VELLAMIR_WINDOWS_RUN:-0}" = "1" ]; then
  # The Linux build's tests that start vellamir-cli run the .exe under Wine.
  VELLAMIR_HOST_BUILD_DIR="$BUILD" "$ROOT/scripts/windows-test.sh"
fi
