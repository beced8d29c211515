#!/usr/bin/env bash
# Scan benchmark: vellamir's scan of a project against an identical copy,
# beside rsync's dry run and a find listing of both trees, all on the same
# warm tree; the scan's own cost over the bare walk at 1, 2 and 8 threads;
# the share of the asset/.meta check; the scan with a cold page cache; then
# the peak memory of a scan of a 1,000,000-entry tree. See bench/README.md.
# BENCH_MILLION=0 skips the 1,000,000-entry part, BENCH_COLD=0 the
# cold-cache part.
source "$(dirname "$0")/common.sh"

require_tools rsync find python3 g++
case "$SCALE" in
  full)  MILLION_ARGS=(--folders 20000 --assets 480000 --large 0 --total-size 0 --library-files 0)
         NEED_GB=9 ;;
  quick) MILLION_ARGS=(--folders 2000 --assets 48000 --large 0 --total-size 0 --library-files 0)
         NEED_GB=2 ;;
esac
require_space_gb "$NEED_GB"
machine_line

ensure_project project "${PROJECT_ARGS[@]}"
ensure_copy project
SRC=$BENCH_DIR/project/src
DST=$BENCH_DIR/project/dst

# find lists what the scan covers: the scope folders and the root files of
# both trees (naming the folders is cheaper for find than pruning).
FMT="-printf '%s %T@ %p\\n'"
FIND="find $SRC/Assets $SRC/Packages $SRC/ProjectSettings $DST/Assets $DST/Packages $DST/ProjectSettings $FMT"
FIND+=" && find $SRC $DST -mindepth 1 -maxdepth 1 -type f $FMT"
echo "entries in scope per tree: $(find "$SRC"/Assets "$SRC"/Packages "$SRC"/ProjectSettings | wc -l)"

# The floor: one thread per tree doing only getdents and statx.
BARE=$BENCH_DIR/bare_walk
g++ -O2 -std=c++20 -pthread "$BENCH_HERE/bare_walk.cpp" -o "$BARE"

measure --title "scan of an identical copy ($SCALE tree)" \
  --cmd "vellamir=$(scan_command "$SRC" "$DST")" \
  --cmd "rsync-dry-run=rsync -a --delete --dry-run $RSYNC_EXCLUDES $SRC/ $DST/" \
  --cmd "find-both=$FIND" \
  --cmd "bare-walk=$BARE $SRC $DST" \
  --ratio vellamir/rsync-dry-run --ratio vellamir/find-both --ratio vellamir/bare-walk

# What the scan costs over the system calls it stands on: the listing, the
# comparison and the plan. One worker walks both trees in turn, so its
# floor is the bare walk on one thread.
measure --title "scan over the bare walk ($SCALE tree)" \
  --cmd "bare-walk-1=$BARE --one-thread $SRC $DST" \
  --cmd "vellamir-t1=$(scan_command "$SRC" "$DST" --threads 1)" \
  --cmd "bare-walk=$BARE $SRC $DST" \
  --cmd "vellamir-t2=$(scan_command "$SRC" "$DST" --threads 2)" \
  --cmd "vellamir-t8=$(scan_command "$SRC" "$DST" --threads 8)" \
  --cost vellamir-t1/bare-walk-1 --cost vellamir-t2/bare-walk --cost vellamir-t8/bare-walk

# The asset/.meta check's share of a whole scan, in one process with and
# without it (it must stay under 5%).
META_COST=${VELLAMIR_META_CHECK_COST:-$BENCH_REPO/build-bench/bench/vellamir-meta-check-cost}
if [ -x "$META_COST" ]; then
  echo
  "$META_COST" "$SRC" "$DST" 15
else
  echo "meta-check cost skipped: build it with ninja -C build-bench vellamir-meta-check-cost"
fi

# Cold cache: every run starts with the page cache dropped, so the metadata
# comes from the disk; more threads keep more requests in flight.
if can_drop_caches; then
  measure --title "scan with a cold cache ($SCALE tree)" --warmup 0 \
    --cmd "vellamir-t2=$(scan_command "$SRC" "$DST" --threads 2)" --prep "vellamir-t2=$DROP_CACHES" \
    --cmd "vellamir-t8=$(scan_command "$SRC" "$DST" --threads 8)" --prep "vellamir-t8=$DROP_CACHES" \
    --cmd "vellamir-t16=$(scan_command "$SRC" "$DST" --threads 16)" --prep "vellamir-t16=$DROP_CACHES" \
    --cmd "rsync-dry-run=rsync -a --delete --dry-run $RSYNC_EXCLUDES $SRC/ $DST/" --prep "rsync-dry-run=$DROP_CACHES" \
    --cmd "bare-walk=$BARE $SRC $DST" --prep "bare-walk=$DROP_CACHES" \
    --ratio vellamir-t2/rsync-dry-run --ratio vellamir-t8/rsync-dry-run --ratio vellamir-t16/rsync-dry-run
fi

if [ "${BENCH_MILLION:-1}" != 0 ]; then
  ensure_project million "${MILLION_ARGS[@]}"
  ensure_copy million
  MSRC=$BENCH_DIR/million/src
  MDST=$BENCH_DIR/million/dst
  echo "entries per tree: $(find "$MSRC" -mindepth 1 | wc -l)"
  RUNS=3 measure --title "peak memory: scan of a many-entry tree against its copy ($SCALE)" \
    --cmd "vellamir=$(scan_command "$MSRC" "$MDST")" \
    --cmd "rsync-dry-run=rsync -a --delete --dry-run $MSRC/ $MDST/" \
    --cmd "bare-walk=$BARE $MSRC $MDST" \
    --ratio vellamir/rsync-dry-run --ratio vellamir/bare-walk
fi
