#!/usr/bin/env bash
# Installs what is missing, builds everything (Debug, tests on) and runs
# every test: the core's unit tests, the interface's tests, the end-to-end
# tests in headless Chromium and the window smoke test under Xvfb.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELLAMIR_TEST_BUILD_DIR:-$ROOT/build/test}"
JOBS="${VELLAMIR_JOBS:-$(nproc)}"

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLAMIR_BUILD_TESTS=ON
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 900
