#!/usr/bin/env bash
# Installs what is missing, builds Vellamir (Release) and starts it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELLAMIR_RUN_BUILD_DIR:-$ROOT/build/release}"
JOBS="${VELLAMIR_JOBS:-$(nproc)}"

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLAMIR_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$JOBS"

APP="$BUILD/src/shell/vellamir"
if [ ! -x "$APP" ]; then
  exec "$BUILD/src/cli/vellamir-cli" help
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Vellamir is a desktop application and there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
  echo "Start it from a desktop session, or try it without one:  xvfb-run -a $APP"
  echo "The command-line tool works without a display:"
  echo
  exec "$BUILD/src/cli/vellamir-cli" help
fi
exec "$APP" "$@"
