/*
 * Asks the kernel for one entry's metadata with statx and turns the answer into a Metadata.
 * stat_at chooses the flags and makes the call; from_statx then decides the kind, and the size
 * depends on that kind.
 */
#include "fsutil/stat_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vellamir::fs {

namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME;

Metadata from_statx(const struct statx& st, bool follow) {
  Metadata m;
  // The mask tells whether the attribute is reported at all; without that bit a mount root cannot
  // be recognised and stays a folder.
  const bool mount_root =
      (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  if (S_ISLNK(st.stx_mode)) {
    m.kind = EntryKind::kLink;
  } else if (S_ISDIR(st.stx_mode)) {
    m.kind = (mount_root && !follow) ? EntryKind::kLink : EntryKind::kFolder;
  } else {
    m.kind = EntryKind::kFile;
  }
  // Links and folders get 0, so the length of a link's target never counts as file size.
  m.size = m.kind == EntryKind::kFile ? st.stx_size : 0;
  m.modified = ticks_from_unix(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
  m.accessed = ticks_from_unix(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
  m.permissions = st.stx_mode & 07777;
  m.read_only = (st.stx_mode & S_IWUSR) == 0;
  return m;
}

}  // namespace

Result<Metadata> stat_at(int dir_fd, const char* name, bool follow, bool fresh) {
  struct statx st;
  int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fresh) flags |= AT_STATX_FORCE_SYNC;
  if (name[0] == 0) flags |= AT_EMPTY_PATH;  // the descriptor itself
  if (statx(dir_fd, name, flags, kStatxMask, &st) != 0) return OsError::last();
  return from_statx(st, follow);
}

}  // namespace vellamir::fs
