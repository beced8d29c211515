#!/usr/bin/env bash
# Installs what building and testing Vellamir needs on Debian 12, then the
# interface's npm packages. Safe to run any number of times: it installs
# only what is missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

APT_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # formatting (scripts/format.sh)
  clang-format
  # core libraries
  nlohmann-json3-dev libtbb-dev libicu-dev libbrotli-dev libcap-dev
  libcpp-httplib-dev libcurl4-openssl-dev libsodium-dev
  # tests (the case tables' generator and its Unicode data)
  libgtest-dev libgmock-dev python3 unicode-data
  # drive tests: real file systems in loop images, through the drivers users have
  exfat-fuse exfatprogs ntfs-3g dosfstools fusefat btrfs-progs xfsprogs
  # window shell
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # window smoke test and end-to-end tests; the desktop portal beside the folder picker
  xvfb xauth x11-utils xdotool imagemagick chromium dbus-x11 xdg-desktop-portal xdg-desktop-portal-gtk
  # benchmarks
  rsync hyperfine time
  # update signatures (tests make throw-away keys) and the Linux package's checks
  minisign lintian desktop-file-utils appstream man-db
  # fuzzing (scripts/fuzz.sh): clang and its libFuzzer runtime
  clang libclang-rt-14-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# The interface's packages, exactly as locked; skipped when already current.
if [ -f "$ROOT/ui/package-lock.json" ]; then
  stamp="$ROOT/ui/node_modules/.vellamir-lock-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/ui/package-lock.json" "$stamp"; then
    echo "Installing the interface's npm packages"
    (cd "$ROOT/ui" && npm ci --no-audit --no-fund)
    cp "$ROOT/ui/package-lock.json" "$stamp"
  fi
fi
