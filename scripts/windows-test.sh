#!/usr/bin/env bash
# Cross-builds the core and vellamir-cli for 64-bit Windows with mingw-w64
# and runs their tests under Wine:
#   1. installs what is missing (the cross compiler, Wine, Unicode data);
#   2. builds oneTBB (from Debian's source package) and GoogleTest (from
#      /usr/src/googletest) for Windows once, into the build folder;
#   3. cross-builds vellamir-cli.exe and the core's test programs;
#   4. runs them with ctest under Wine, in a fresh prefix in the build
#      folder with one long-lived Wine server;
#   5. runs the Linux build's outside checks of vellamir-cli against the
#      .exe under Wine, and checks that a mirror made under Wine is
#      byte-identical to one made on Linux, times included.
# Everything lives in build/windows (VELLAMIR_WINDOWS_BUILD_DIR); a second
# run reuses the dependencies and the prefix.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELLAMIR_WINDOWS_BUILD_DIR:-$ROOT/build/windows}"
JOBS="${VELLAMIR_JOBS:-$(nproc)}"
DEPS="$BUILD/deps"
CROSS="$BUILD/cross"
TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"
mkdir -p "$BUILD"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# --- 1. packages ---------------------------------------------------------
"$ROOT/scripts/setup.sh"
APT_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 unicode-data dpkg-dev xz-utils)
missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# --- 2. dependencies for Windows ------------------------------------------
dep_cmake() {  # name source [cmake options...]
  local name="$1" source="$2"
  shift 2
  cmake -S "$source" -B "$BUILD/deps-build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >"$BUILD/deps-build/$name.log"
  cmake --build "$BUILD/deps-build/$name" -j "$JOBS" >>"$BUILD/deps-build/$name.log"
  cmake --install "$BUILD/deps-build/$name" >>"$BUILD/deps-build/$name.log"
}

mkdir -p "$BUILD/deps-build" "$DEPS/include"
if [ ! -f "$DEPS/.onetbb-done" ]; then
  # Debian's source package through a private apt configuration: the
  # machine's own sources (which need no deb-src line) stay as they are.
  apt_dir="$BUILD/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc" "$BUILD/src"
  uri="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)"
  uri="${uri:-http://deb.debian.org/debian}"
  {
    echo "deb-src $uri bookworm main"
    echo "deb-src $uri bookworm-updates main"
    echo "deb-src ${uri%/debian}/debian-security bookworm-security main"
  } >"$apt_dir/etc/sources.list"
  apt_private=(-o "Dir::Etc::SourceList=$apt_dir/etc/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/etc/none"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Dir::Cache::pkgcache=
    -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
  echo "Fetching oneTBB's Debian source package"
  apt-get -qq "${apt_private[@]}" update
  rm -rf "$BUILD/src/onetbb"*
  (cd "$BUILD/src" && apt-get -qq "${apt_private[@]}" source onetbb >/dev/null)
  echo "Building oneTBB for Windows (the tbb library only)"
  dep_cmake onetbb "$(echo "$BUILD"/src/onetbb-*/)" -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBBMALLOC_BUILD=OFF \
    -DTBB_STRICT=OFF -DTBB_DISABLE_HWLOC_AUTOMATIC_SEARCH=ON -DCMAKE_CXX_FLAGS=-DTBB_USE_PROFILING_TOOLS=0
  touch "$DEPS/.onetbb-done"
fi
if [ ! -f "$DEPS/.googletest-done" ]; then
  echo "Building GoogleTest for Windows"
  dep_cmake googletest /usr/src/googletest -DBUILD_GMOCK=ON
  touch "$DEPS/.googletest-done"
fi
if [ ! -f "$DEPS/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
  # Header-only: its headers alone, never the rest of the machine's /usr/include.
  rm -rf "$DEPS/include/nlohmann"
  cp -r /usr/include/nlohmann "$DEPS/include/nlohmann"
  mkdir -p "$DEPS/lib/cmake/nlohmann_json"
  cat >"$DEPS/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'EOF'
set(nlohmann_json_VERSION 3.11.2)
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
EOF
  echo 'set(PACKAGE_VERSION 3.11.2)
set(PACKAGE_VERSION_COMPATIBLE TRUE)' >"$DEPS/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake"
fi

# --- 3. Wine -------------------------------------------------------------
export WINEPREFIX="$BUILD/wine-prefix"
export WINELOADER=/usr/lib/wine/wine64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
WINESERVER=/usr/lib/wine/wineserver64

# The runner every test program goes through (ctest's emulator).
RUNNER="$BUILD/wine-run"
cat >"$RUNNER" <<EOF
#!/bin/sh
# Runs a Windows program under Wine in the test prefix.
export WINEPREFIX="$WINEPREFIX" WINELOADER="$WINELOADER" WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES"
exec "$WINELOADER" "\$@"
EOF
chmod +x "$RUNNER"

stop_wine() { "$WINESERVER" -k >/dev/null 2>&1 || true; }
TINY="$BUILD/tiny-drive"
cleanup() {
  stop_wine
  if mountpoint -q "$TINY" 2>/dev/null; then umount "$TINY" || true; fi
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/.vellamir-ready" ]; then
  echo "Creating the Wine prefix"
  rm -rf "$WINEPREFIX"
  "$WINELOADER" wineboot -i </dev/null >/dev/null 2>&1
  "$WINESERVER" -w
  # A fresh prefix says Windows 7.
  "$WINELOADER" winecfg -v win10 </dev/null >/dev/null 2>&1
  "$WINESERVER" -w
  touch "$WINEPREFIX/.vellamir-ready"
fi
# One server for the whole run (a program start then costs 0.2 s instead
# of 3), and Wine's services started before ctest, with their output away
# from ctest's pipes (ctest waits for every holder of its pipe).
"$WINESERVER" -p </dev/null >/dev/null 2>&1
"$WINELOADER" wineboot </dev/null >/dev/null 2>&1 || true

# A tiny drive T: for the disk-full tests (root can mount a tmpfs).
full_drive=""
mkdir -p "$TINY"
if mountpoint -q "$TINY" || mount -t tmpfs -o size=1m tmpfs "$TINY" 2>/dev/null; then
  rm -f "$WINEPREFIX/dosdevices/t:"
  ln -s "$TINY" "$WINEPREFIX/dosdevices/t:"
  full_drive='T:\'
else
  echo "note: cannot mount a small tmpfs here (needs root); the disk-full tests will skip"
fi
export VELLAMIR_TEST_FULL_DRIVE="$full_drive"

# --- 4. cross-build and tests under Wine ---------------------------------
cmake -S "$ROOT" -B "$CROSS" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVELLAMIR_WINDOWS_DEPS="$DEPS" \
  -DCMAKE_PREFIX_PATH="$DEPS" -DCMAKE_BUILD_TYPE=Debug -DVELLAMIR_BUILD_TESTS=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$RUNNER" >/dev/null
cmake --build "$CROSS" -j "$JOBS"
(cd "$CROSS" && ctest --output-on-failure -j "$JOBS" --timeout 900)

# --- 5. vellamir-cli.exe against the Linux build's outside checks -------
# The Linux test programs that start vellamir-cli as a process run the
# .exe under Wine instead (through VELLAMIR_CLI_UNDER_TEST).
HOST="${VELLAMIR_HOST_BUILD_DIR:-$BUILD/host}"
if [ ! -f "$HOST/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLAMIR_BUILD_TESTS=ON \
    -DVELLAMIR_BUILD_SHELL=OFF >/dev/null
fi
cmake --build "$HOST" -j "$JOBS" --target vellamir_cli_tests vellamir-cli
CLI_EXE="$CROSS/src/cli/vellamir-cli.exe"
WRAPPER="$BUILD/vellamir-cli-under-wine"
printf '#!/bin/sh\n# vellamir-cli.exe under Wine, standing in for the Linux vellamir-cli.\nexec "%s" "%s" "$@"\n' \
  "$RUNNER" "$CLI_EXE" >"$WRAPPER"
chmod +x "$WRAPPER"
echo "Outside checks of vellamir-cli.exe under Wine"
VELLAMIR_CLI_UNDER_TEST="$WRAPPER" "$HOST/src/cli/vellamir_cli_tests" \
  --gtest_filter='RpcProgramTest.*:VellamirCli.*' --gtest_brief=1

# --- 6. the same mirror from both builds ---------------------------------
echo "A mirror made under Wine against one made on Linux"
MIRROR="$BUILD/mirror-check"
rm -rf "$MIRROR"
mkdir -p "$MIRROR/src/Assets/Art/Deep" "$MIRROR/src/ProjectSettings" "$MIRROR/src/Packages" \
  "$MIRROR/src/Assets/Empty Folder"
printf 'root file\n' >"$MIRROR/src/README.md"
printf 'version\n' >"$MIRROR/src/ProjectSettings/ProjectVersion.txt"
printf '{}' >"$MIRROR/src/Packages/manifest.json"
printf '\r\nline endings stay\n' >"$MIRROR/src/Assets/crlf.txt"
: >"$MIRROR/src/Assets/empty.txt"
head -c 9437184 /dev/urandom >"$MIRROR/src/Assets/Art/big.bin" # 9 MiB: the chunked copy
head -c 70000 /dev/urandom >"$MIRROR/src/Assets/Art/Deep/small.bin"
printf 'grüße\n' >"$MIRROR/src/Assets/Art/Ünïcödé ΣΑΣ.txt"
# Times with digits below a second, and one before 1970.
touch -d '2021-03-04 05:06:07.123456789' "$MIRROR/src/Assets/Art/big.bin"
touch -d '2019-12-31 23:59:59.000000100' "$MIRROR/src/Assets/crlf.txt"
touch -d '1969-07-20 20:17:40.5' "$MIRROR/src/README.md"
"$HOST/src/cli/vellamir-cli" sync "$MIRROR/src" "$MIRROR/linux" --yes >/dev/null
"$WRAPPER" sync "$MIRROR/src" "$MIRROR/wine" --yes >/dev/null
diff -r "$MIRROR/linux" "$MIRROR/wine"
# Names and kinds of everything, sizes and last-write times of files
# (folder times are not mirrored).
listing() { (cd "$1" && find . -mindepth 1 \( -type f -printf 'f %s %T@ %p\n' \) -o -printf '%y %p\n' | LC_ALL=C sort); }
if ! diff <(listing "$MIRROR/linux") <(listing "$MIRROR/wine"); then
  echo "The mirror made under Wine differs from the Linux one in names, sizes or times." >&2
  exit 1
fi
rm -rf "$MIRROR"
echo "Windows build: all checks passed"
