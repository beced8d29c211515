#!/usr/bin/env bash
# Builds Vellamir (Release) and makes the Linux package build/package/vellamir_VERSION_ARCH.deb.
# Extra arguments go to CMake, for example the update service:
#
#   ./scripts/package.sh -DVELLAMIR_UPDATE_ENDPOINT='https://updates.example.com/api/update/{{target}}/{{arch}}/{{current_version}}' \
#                        -DVELLAMIR_UPDATE_PUBLIC_KEY="$(base64 -w0 minisign.pub)"
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELLAMIR_PACKAGE_BUILD_DIR:-$ROOT/build/package}"
JOBS="${VELLAMIR_JOBS:-$(nproc)}"

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLAMIR_BUILD_TESTS=OFF "$@"
cmake --build "$BUILD" -j "$JOBS"
(cd "$BUILD" && cpack -G DEB)
ls "$BUILD"/vellamir_*.deb
