#!/usr/bin/env bash
# The generated project onto an exFAT drive, as a backup to a USB drive is
# on a Linux desktop (the exFAT FUSE driver), vellamir against rsync onto
# the same drive:
#   (a) a full mirror into an empty target folder on the drive;
#   (b) the same again with nothing changed.
# The drive is a loop image made and mounted here, so this needs root. rsync
# runs as one would for such a drive: -rt (no owners or permissions, which
# exFAT cannot keep) with a 1-second window for its times. See
# bench/README.md; BENCH_SCALE=quick is the tenth-size tree.
source "$(dirname "$0")/common.sh"

require_tools rsync python3 mkfs.exfat mount.exfat-fuse losetup
[ "$(id -u)" -eq 0 ] || die "needs root: it makes a loop device and mounts it"
has_sync_command || die "$CLI has no sync subcommand yet"
case "$SCALE" in
  full)  IMAGE=6G; NEED_GB=9 ;;
  quick) IMAGE=1G; NEED_GB=2 ;;
esac
PARTS=${BENCH_PARTS:-ab}
require_space_gb "$NEED_GB"
machine_line

ensure_project project "${PROJECT_ARGS[@]}"
SRC=$BENCH_DIR/project/src
DRIVE=$BENCH_DIR/exfat
IMG=$DRIVE/disk.img
MNT=$DRIVE/mnt
DEV=""
release() {
  if mountpoint -q "$MNT"; then umount "$MNT" || umount -l "$MNT"; fi
  [ -z "$DEV" ] || losetup -d "$DEV" || true
  rm -rf "$DRIVE"
}
trap release EXIT
release
mkdir -p "$MNT"
truncate -s "$IMAGE" "$IMG"
mkfs.exfat "$IMG" >/dev/null
DEV=$(losetup -f --show "$IMG")
mount.exfat-fuse "$DEV" "$MNT"
echo "drive: exFAT ($IMAGE image through exfat-fuse) at $MNT"

T=$MNT/target
# An empty target and a flushed drive before each full mirror, outside the
# timed part.
FRESH="rm -rf $T && mkdir $T && sync -f $MNT"
VELLAMIR="$CLI sync $SRC $T --yes"
RSYNC="rsync -rt --modify-window=1 --delete $RSYNC_EXCLUDES $SRC/ $T/"

if [[ $PARTS == *a* ]]; then
  measure --title "(a) full mirror onto an exFAT drive ($SCALE tree)" \
    --cmd "vellamir=$VELLAMIR" --prep "vellamir=$FRESH" \
    --cmd "rsync=$RSYNC && sync -f $T" --prep "rsync=$FRESH" \
    --ratio vellamir/rsync
fi

if [[ $PARTS == *b* ]]; then
  bash -c "$FRESH && $RSYNC"
  measure --title "(b) nothing changed, exFAT drive ($SCALE tree)" \
    --cmd "vellamir=$VELLAMIR" --cmd "rsync=$RSYNC" --ratio vellamir/rsync
fi
