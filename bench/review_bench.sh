#!/usr/bin/env bash
# Review benchmark: how long typing in the entries filter and switching the
# entries tabs take in the review of a plan with 20,000 loaded entries (the
# core's cap), in headless Chromium through the test bridge.
#
# Each step is timed inside the page, from the input event to the first
# frame painted after the list shows the new rows (the work the user waits
# for), and reported as median, 90th percentile and maximum against the
# 16.7 ms frame budget. See bench/README.md.
#
# Environment (besides common.sh's VELLAMIR_BENCH_DIR):
#   VELLAMIR_TEST_BRIDGE  the vellamir-test-bridge executable
#                         (default build/dev/src/shell/vellamir-test-bridge)
#   BENCH_ROUNDS          how many times each step is repeated (default 5)
source "$(dirname "$0")/common.sh"

BRIDGE=${VELLAMIR_TEST_BRIDGE:-$BENCH_REPO/build/dev/src/shell/vellamir-test-bridge}
[ -x "$BRIDGE" ] || die "no vellamir-test-bridge at $BRIDGE: build it (cmake --build build/dev --target vellamir-test-bridge) or set VELLAMIR_TEST_BRIDGE"
command -v python3 >/dev/null || die "needs python3"
[ -d "$BENCH_REPO/ui/node_modules" ] || die "needs the interface's packages (npm ci in ui/)"
require_space_gb 1
machine_line

# 15,000 empty assets in 600 folders, each with its .meta: about 31,000 files.
ensure_project review --folders 600 --assets 15000 --large 0 --total-size 0 --library-files 0
SRC=$BENCH_DIR/review/src
DST=$BENCH_DIR/review/dst
# The target: the source with 60% of the assets missing (copies), 10% of a
# different size (updates), 5% with another time (to verify) and 1,000 files
# the source lacks (deletions): more than 20,000 entries in all.
if [ ! -f "$DST.done" ] || [ "$DST.done" -ot "$BENCH_DIR/review/stamp" ]; then
  rm -rf "$DST"
  cp -a "$SRC" "$DST"
  python3 - "$DST" <<'PY'
import os, random, sys
dst = sys.argv[1]
rng = random.Random(7)
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(os.path.join(dst, 'Assets')) for f in fs)
for i, path in enumerate(files):
    roll = rng.random()
    if roll < 0.60:
        os.remove(path)
    elif roll < 0.70:
        with open(path, 'ab') as out:
            out.write(b'changed')
    elif roll < 0.75:
        st = os.stat(path)
        os.utime(path, (st.st_atime, st.st_mtime - 3600))
folders = sorted({os.path.dirname(p) for p in files})
for i in range(1000):
    with open(os.path.join(folders[i % len(folders)], f'stale-{i}.bin'), 'wb') as out:
        out.write(b'x' * 10)
PY
  touch "$DST.done"
fi

cd "$BENCH_REPO/ui"
REVIEW_BENCH_SRC=$SRC REVIEW_BENCH_DST=$DST REVIEW_BENCH_ROUNDS=${BENCH_ROUNDS:-5} VELLAMIR_TEST_BRIDGE=$BRIDGE \
  npx --no-install vitest run --config vitest.bench.config.ts
