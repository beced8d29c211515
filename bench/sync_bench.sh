#!/usr/bin/env bash
# Sync benchmark on the generated project, all on the same machine in one go:
#   (a) a full mirror into an empty target: vellamir vs rsync -a --delete vs
#       cp -a (and cp -a followed by a flush of the target's file system,
#       since vellamir's run ends with that flush);
#   (b) the same again with nothing changed: vellamir vs rsync;
#   (c) 1,000 files whose modification time changed but not their content:
#       vellamir (verifies content) vs rsync -a vs rsync -a --checksum;
#   (d) one large file (2 GB; 200 MB at the quick scale) vs cp;
#   (e) nothing changed with a cold page cache: vellamir at 2, 8 and 16
#       threads vs rsync (skipped where the cache cannot be dropped);
#   (f) a sync that replaces 1,000 files and deletes 1,000: keeping what it
#       replaces and deletes vs --no-keep, and undo of that sync vs the
#       sync itself;
#   (g) 30% of the Assets files moved into new folders: vellamir, which
#       renames them in the target, vs rsync -a --delete (copies them again)
#       vs vellamir with VELLAMIR_BENCH_NO_MOVES=1 (copies and deletes too);
#       time, and the bytes each one writes (vellamir: the result's
#       bytesWritten; rsync: --stats "Total transferred file size").
# See bench/README.md. BENCH_PARTS=abcdefg picks parts.
source "$(dirname "$0")/common.sh"

require_tools rsync cp python3
has_sync_command || die "$CLI has no sync subcommand yet"
case "$SCALE" in
  full)  BIG_SIZE=2G;   NEED_GB=13 ;;
  quick) BIG_SIZE=200M; NEED_GB=2 ;;
esac
PARTS=${BENCH_PARTS:-abcdefg}
require_space_gb "$NEED_GB"
machine_line

ensure_project project "${PROJECT_ARGS[@]}"
SRC=$BENCH_DIR/project/src
T=$BENCH_DIR/project/sync-target
SCOPE=$(scope_entries "$SRC")
# Emptying the target and flushing it before each run keeps the previous
# run's write-back out of the next one's time.
FRESH="rm -rf $T && mkdir $T && sync -f $BENCH_DIR"
VELLAMIR="$CLI sync $SRC $T --yes"
RSYNC="rsync -a --delete $RSYNC_EXCLUDES $SRC/ $T/"

if [[ $PARTS == *a* ]]; then
  measure --title "(a) full mirror into an empty target ($SCALE tree)" \
    --cmd "vellamir=$VELLAMIR" --prep "vellamir=$FRESH" \
    --cmd "rsync=$RSYNC" --prep "rsync=$FRESH" \
    --cmd "cp-a=cp -a $SCOPE $T/" --prep "cp-a=$FRESH" \
    --cmd "cp-a+flush=cp -a $SCOPE $T/ && sync -f $T" --prep "cp-a+flush=$FRESH" \
    --ratio vellamir/rsync --ratio vellamir/cp-a --ratio vellamir/cp-a+flush
fi

if [[ $PARTS == *b* ]]; then
  bash -c "$FRESH && $RSYNC"
  measure --title "(b) nothing changed ($SCALE tree)" \
    --cmd "vellamir=$VELLAMIR" --cmd "rsync=$RSYNC" --ratio vellamir/rsync
fi

if [[ $PARTS == *c* ]]; then
  # Assets spread evenly in name order, the same 1,000 files each time.
  TOUCHED=$BENCH_DIR/project/touched.list
  find "$SRC/Assets" -type f ! -name '*.meta' -printf '%P\n' | LC_ALL=C sort > "$TOUCHED.all"
  step=$(( $(wc -l < "$TOUCHED.all") / 1000 ))
  awk -v step=$(( step > 0 ? step : 1 )) 'NR % step == 0' "$TOUCHED.all" | head -n 1000 |
    sed "s|^|$SRC/Assets/|" | tr '\n' '\0' > "$TOUCHED"
  echo "files touched per run: $(tr -cd '\0' < "$TOUCHED" | wc -c)"
  bash -c "$FRESH && $RSYNC"
  # A new time for the source copies before every run; contents stay equal.
  TOUCH="xargs -0 -a $TOUCHED touch -m -d @\$(date +%s.%N)"
  measure --title "(c) 1,000 files with a new modification time only ($SCALE tree)" \
    --cmd "vellamir=$VELLAMIR" --prep "vellamir=$TOUCH" \
    --cmd "rsync=$RSYNC" --prep "rsync=$TOUCH" \
    --cmd "rsync-checksum=rsync -a --delete --checksum $RSYNC_EXCLUDES $SRC/ $T/" --prep "rsync-checksum=$TOUCH" \
    --ratio vellamir/rsync --ratio vellamir/rsync-checksum
fi

if [[ $PARTS == *e* ]] && can_drop_caches; then
  bash -c "$FRESH && $RSYNC"
  measure --title "(e) nothing changed, cold cache ($SCALE tree)" --warmup 0 \
    --cmd "vellamir-t2=$VELLAMIR --threads 2" --prep "vellamir-t2=$DROP_CACHES" \
    --cmd "vellamir-t8=$VELLAMIR --threads 8" --prep "vellamir-t8=$DROP_CACHES" \
    --cmd "vellamir-t16=$VELLAMIR --threads 16" --prep "vellamir-t16=$DROP_CACHES" \
    --cmd "rsync=$RSYNC" --prep "rsync=$DROP_CACHES" \
    --ratio vellamir-t2/rsync --ratio vellamir-t8/rsync --ratio vellamir-t16/rsync
fi

if [[ $PARTS == *f* ]]; then
  # A second source: hard links to the first, 1,000 files of Assets given
  # new content and 1,000 others gone.
  CHANGED=$BENCH_DIR/project/changed-src
  rm -rf "$CHANGED" && cp -al "$SRC" "$CHANGED"
  find "$CHANGED/Assets" -type f ! -name '*.meta' -printf '%P\n' | LC_ALL=C sort > "$CHANGED.list"
  step=$(( $(wc -l < "$CHANGED.list") / 2000 ))
  awk -v step=$(( step > 0 ? step : 1 )) 'NR % step == 0' "$CHANGED.list" | head -n 2000 > "$CHANGED.picked"
  head -n 1000 "$CHANGED.picked" | while IFS= read -r f; do
    p="$CHANGED/Assets/$f"; cp "$p" "$p.new" && echo changed >> "$p.new" && mv "$p.new" "$p"
  done
  tail -n +1001 "$CHANGED.picked" | sed "s|^|$CHANGED/Assets/|" | tr '\n' '\0' | xargs -0 rm -f
  echo "files replaced and deleted per run: $(wc -l < "$CHANGED.picked")"
  # Back to the first source's mirror, kept runs gone, before each run.
  RESET="rsync -a --delete $RSYNC_EXCLUDES $SRC/ $T/ && rm -rf $T/.vellamir && sync -f $T"
  bash -c "$FRESH && $RSYNC"
  KEEP_SYNC="$CLI sync $CHANGED $T --yes"
  measure --title "(f) 1,000 files replaced and 1,000 deleted: keeping vs not ($SCALE tree)" \
    --cmd "keep=$KEEP_SYNC" --prep "keep=$RESET" \
    --cmd "no-keep=$KEEP_SYNC --no-keep" --prep "no-keep=$RESET" \
    --cmd "undo=$CLI undo $T --yes" --prep "undo=$RESET && $KEEP_SYNC > /dev/null" \
    --ratio keep/no-keep --ratio undo/keep
  rm -rf "$CHANGED" "$CHANGED.list" "$CHANGED.picked"
fi

if [[ $PARTS == *g* ]]; then
  # A second source: hard links to the first (times kept), with top-level
  # folders of Assets moved, in name order, into new folders below
  # Assets/Reorganised until 30% of the Assets files moved.
  MOVED=$BENCH_DIR/project/moved-src
  rm -rf "$MOVED" && cp -al "$SRC" "$MOVED"
  total=$(find "$MOVED/Assets" -type f | wc -l)
  moved=0
  mkdir -p "$MOVED/Assets/Reorganised"
  while IFS= read -r folder; do
    [ $(( moved * 10 )) -ge $(( total * 3 )) ] && break
    moved=$(( moved + $(find "$MOVED/Assets/$folder" -type f | wc -l) ))
    mkdir -p "$MOVED/Assets/Reorganised/Part$(( moved % 7 ))"
    mv "$MOVED/Assets/$folder" "$MOVED/Assets/Reorganised/Part$(( moved % 7 ))/$folder"
    [ -e "$MOVED/Assets/$folder.meta" ] && mv "$MOVED/Assets/$folder.meta" "$MOVED/Assets/Reorganised/Part$(( moved % 7 ))/"
  done < <(find "$MOVED/Assets" -mindepth 1 -maxdepth 1 -type d ! -name Reorganised -printf '%f\n' | LC_ALL=C sort)
  echo "files moved: $moved of $total in Assets"
  RESET="rsync -a --delete $RSYNC_EXCLUDES $SRC/ $T/ && rm -rf $T/.vellamir && sync -f $T"
  MOVE_SYNC="$CLI sync $MOVED $T --yes"
  bash -c "$FRESH && $RSYNC"
  # Bytes written, once each.
  for mode in detect no-moves; do
    bash -c "$RESET"
    env_words=""; [ $mode = no-moves ] && env_words="VELLAMIR_BENCH_NO_MOVES=1"
    written=$(env $env_words $MOVE_SYNC --json | tail -n 1 |
      python3 -c 'import json,sys; r=json.load(sys.stdin); print(r["bytesWritten"], r["moved"])')
    echo "vellamir $mode: bytes written, files moved: $written"
  done
  bash -c "$RESET"
  echo "rsync: $(rsync -a --delete --stats $RSYNC_EXCLUDES "$MOVED/" "$T/" | grep 'Total transferred file size')"
  measure --title "(g) 30% of Assets moved into new folders ($SCALE tree)" \
    --cmd "vellamir=$MOVE_SYNC" --prep "vellamir=$RESET" \
    --cmd "rsync=rsync -a --delete $RSYNC_EXCLUDES $MOVED/ $T/" --prep "rsync=$RESET" \
    --cmd "no-moves=VELLAMIR_BENCH_NO_MOVES=1 $MOVE_SYNC" --prep "no-moves=$RESET" \
    --ratio vellamir/rsync --ratio vellamir/no-moves
  rm -rf "$MOVED"
fi

if [[ $PARTS == *d* ]]; then
  rm -rf "$T"
  ensure_project big --bare --folders 1 --assets 1 --large 1 --large-share 1 --total-size "$BIG_SIZE" --library-files 0
  BIG=$BENCH_DIR/big/src
  BT=$BENCH_DIR/big/target
  BFRESH="rm -rf $BT && mkdir $BT && sync -f $BENCH_DIR"
  measure --title "(d) one file of $BIG_SIZE into an empty target" \
    --cmd "vellamir=$CLI sync $BIG $BT --folders Assets --no-root-files --yes" --prep "vellamir=$BFRESH" \
    --cmd "cp=cp -a $BIG/Assets $BT/" --prep "cp=$BFRESH" \
    --cmd "cp+flush=cp -a $BIG/Assets $BT/ && sync -f $BT" --prep "cp+flush=$BFRESH" \
    --ratio vellamir/cp --ratio vellamir/cp+flush
  rm -rf "$BT"
fi
rm -rf "$T"
