#!/usr/bin/env bash
# Project list benchmark: the projects screen with 200 and 500 projects in
# headless Chromium through the test bridge. Prints, for loading until every
# folder badge has settled, for one refresh of every folder and for ticking
# a project: the wall time, the page's main-thread processor time, the long
# tasks and the inspect_project calls (count, and the most at once). See
# bench/README.md.
#
# Environment:
#   VELLAMIR_TEST_BRIDGE      the vellamir-test-bridge executable
#                             (default build/dev/src/shell/vellamir-test-bridge)
#   PROJECT_LIST_BENCH_COUNTS the list sizes, comma-separated (default 200,500)
source "$(dirname "$0")/common.sh"

BRIDGE=${VELLAMIR_TEST_BRIDGE:-$BENCH_REPO/build/dev/src/shell/vellamir-test-bridge}
[ -x "$BRIDGE" ] || die "no vellamir-test-bridge at $BRIDGE: build it (cmake --build build/dev --target vellamir-test-bridge) or set VELLAMIR_TEST_BRIDGE"
[ -d "$BENCH_REPO/ui/node_modules" ] || die "needs the interface's packages (npm ci in ui/)"
machine_line

cd "$BENCH_REPO/ui"
VELLAMIR_TEST_BRIDGE=$BRIDGE npx --no-install vitest run --config vitest.bench.config.ts e2e/project-list.bench-run.ts
