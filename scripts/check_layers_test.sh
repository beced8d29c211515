#!/usr/bin/env bash
# Runs scripts/check_layers.sh on a small tree that breaks each rule once and
# keeps each once, and fails unless exactly the broken ones are reported.
set -euo pipefail

CHECK="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check_layers.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

put() {
  mkdir -p "$tree/$(dirname "$1")"
  printf '%s\n' "$2" >"$tree/$1"
}
put docs/architecture.md '<!-- layers -->
1. `src/lib`
2. `src/scan`
3. `src/fsutil`
<!-- /layers -->'
# Kept: own folder, a lower layer, testing from a test, the platform layer's system calls.
put src/lib/good.cpp '#include "lib/good.h"
#include "scan/scope.h"
#include "fsutil/os_error.h"'
put src/lib/good_test.cpp '#include "testing/temp_dir.h"'
put src/fsutil/file_posix.cpp '#include <unistd.h>
#include <cerrno>
int f() { return errno == EEXIST; }'
put src/testing/temp_dir.cpp '#include "fsutil/paths.h"
#include <sys/stat.h>'
# Broken, one rule each.
put src/scan/up.cpp '#include "lib/dispatcher.h"'
put src/scan/same.cpp '#include "scan/x.h"
#include "lib/app_state.h"'
put src/lib/helper.cpp '#include "testing/temp_dir.h"'
put src/lib/system.cpp '#include <fcntl.h>'
put src/lib/code.cpp 'bool exists(int code) { return code == EEXIST; }'
put src/testing/up.cpp '#include "scan/x.h"'
put src/extra/new.cpp '#include "fsutil/paths.h"'

git -C "$tree" init -q
status=0
output="$("$CHECK" "$tree" 2>&1)" || status=$?
expected="src/extra: not in the layer list of docs/architecture.md
src/lib/code.cpp:1: names errno or one of its codes; ask fs::OsError for the kind instead
src/lib/helper.cpp:1: includes testing/temp_dir.h; src/testing is for tests only
src/lib/system.cpp:1: a system header; only src/fsutil talks to the system
src/scan/same.cpp:2: includes lib/app_state.h, which is not below src/scan
src/scan/up.cpp:1: includes lib/dispatcher.h, which is not below src/scan
src/testing/up.cpp:1: includes scan/x.h, which is not below src/testing"
found="$(grep -v '^check_layers: ' <<<"$output" | sort)"
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
  echo "check_layers.sh answered (exit $status):" >&2
  echo "$output" >&2
  echo "expected exit 1 and:" >&2
  echo "$expected" >&2
  exit 1
fi
echo "check_layers_test: every broken rule reported, nothing else"
