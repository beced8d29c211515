/*
 * Walks a folder through its descriptor: next() hands out records from a buffer that refill()
 * loads with getdents64, and children are opened or examined relative to the same descriptor. Each
 * WalkDir owns its descriptor, and a moved-from one holds -1. Opening a child prefers openat2 and
 * falls back to a plain open with checks once the kernel has turned that call down.
 */
#include "fsutil/walk_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fsutil/open_folder_posix.h"
#include "fsutil/stat_posix.h"

namespace vellamir::fs {

namespace {

// O_DIRECTORY makes opening anything but a folder fail with ENOTDIR; O_CLOEXEC keeps the
// descriptor from programs started later.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Large enough that a typical folder is read in one call.
constexpr long kBufferSize = 32 * 1024;

// openat2 may be missing (old kernel) or filtered (container sandboxes).
std::atomic<bool> g_openat2_usable{true};

bool is_dot_or_dotdot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// One call where the kernel can refuse links and mount crossings itself;
// otherwise open without following and inspect what was opened.
int open_child_fd(int parent, const char* name) {
  if (g_openat2_usable.load(std::memory_order_relaxed)) {
    struct open_how how;
    // openat2 rejects a structure with unexpected non-zero fields, so everything not set below
    // must be zero.
    std::memset(&how, 0, sizeof how);
    how.flags = kFolderFlags;  // RESOLVE_NO_SYMLINKS refuses a final link with ELOOP
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    for (;;) {
      long fd = ::syscall(SYS_openat2, parent, name, &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == EXDEV) errno = ELOOP;  // the root of another mount
      // Only these two errors are taken to be about the call itself; any other one is the answer
      // for this child.
      if (errno != ENOSYS && errno != EPERM) return -1;
      // Later calls in every thread go straight to the fallback. A thread that still reads true
      // only makes one more refused call.
      g_openat2_usable.store(false);
      break;
    }
  }
  return open_folder_nofollow_at(parent, name);
}

}  // namespace

WalkDir::WalkDir(WalkDir&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      filled_(other.filled_),
      offset_(other.offset_),
      at_end_(other.at_end_),
      error_(other.error_) {}

WalkDir& WalkDir::operator=(WalkDir&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before it is overwritten; the self-assignment check
    // keeps the object from closing the one it should keep.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    filled_ = other.filled_;
    offset_ = other.offset_;
    at_end_ = other.at_end_;
    error_ = other.error_;
  }
  return *this;
}

WalkDir::~WalkDir() {
  if (fd_ >= 0) ::close(fd_);
}

Result<WalkDir> WalkDir::open(const std::string& path) {
  int fd = ::open(path.c_str(), kFolderFlags);
  if (fd < 0) return OsError::last();
  return WalkDir(fd);
}

Result<WalkDir> WalkDir::open_child(const std::string& name) const {
  int fd = open_child_fd(fd_, name.c_str());
  if (fd < 0) return OsError::last();
  return WalkDir(fd);
}

Result<Metadata> WalkDir::child_metadata(const std::string& name) const {
  return stat_at(fd_, name.c_str(), /*follow=*/false);
}

bool WalkDir::refill() {
  // Allocated at the first read, so a WalkDir used only to reach children needs no buffer.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  long n = ::syscall(SYS_getdents64, fd_, buffer_.get(), kBufferSize);
  if (n <= 0) {
    if (n < 0) error_ = OsError::last();
    // Set at the end and on failure alike, so further calls to next() return false without another
    // read.
    at_end_ = true;
    buffer_.reset();  // the folder may stay open a while as its children's parent
    return false;
  }
  filled_ = n;
  offset_ = 0;
  return true;
}

bool WalkDir::next(WalkEntry& entry) {
  for (;;) {
    if (at_end_) return false;
    if (offset_ >= filled_ && !refill()) return false;
    auto* d = reinterpret_cast<struct dirent64*>(buffer_.get() + offset_);
    // Records vary in length: after two of 24 and 32 bytes the third starts at offset 56.
    // Advancing before the dot check lets the loop move past skipped entries.
    offset_ += d->d_reclen;
    if (is_dot_or_dotdot(d->d_name)) continue;

    entry.name = std::string_view(d->d_name);
    entry.size = 0;
    entry.modified = 0;
    entry.error.reset();
    if (d->d_type == DT_DIR) {
      entry.kind = EntryKind::kFolder;
    } else if (d->d_type == DT_LNK) {
      entry.kind = EntryKind::kLink;
    } else {
      // Entries of unknown type also come here, since some file systems leave d_type unset; the
      // kind then comes from statx.
      auto meta = stat_at(fd_, d->d_name, /*follow=*/false);
      if (meta.ok()) {
        entry.kind = meta->kind;
        entry.size = meta->size;
        entry.modified = meta->is_file() ? meta->modified : 0;
      } else {
        // The entry is still handed out, so one unreadable child does not end the walk.
        entry.error = meta.error();
      }
    }
    return true;
  }
}

}  // namespace vellamir::fs
