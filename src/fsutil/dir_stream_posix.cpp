/*
 * Hands out a folder's entries one at a time from a single reused buffer. next() steps through the
 * records in it and calls refill() when they run out, until an empty or failed read sets at_end_
 * for good. Names are views into that buffer, so a refill overwrites them.
 */
#include "fsutil/dir_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "fsutil/stat_posix.h"

namespace vellamir::fs {

namespace {

// Large enough that a typical folder is read in one call.
constexpr long kBufferSize = 32 * 1024;

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

}  // namespace

DirStream::DirStream(const Dir& dir) : dir_fd_(dir.native_handle()) {
  // A private descriptor: getdents advances the file offset.
  fd_ = ::openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = OsError::last();
    at_end_ = true;
    return;
  }
  buffer_ = std::make_unique<char[]>(kBufferSize);
}

DirStream::~DirStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool DirStream::refill() {
  long n = ::syscall(SYS_getdents64, fd_, buffer_.get(), kBufferSize);
  // Zero is the end of the folder; a negative result also records the error.
  if (n <= 0) {
    if (n < 0) error_ = OsError::last();
    at_end_ = true;
    return false;
  }
  filled_ = n;
  offset_ = 0;
  return true;
}

bool DirStream::next(StreamEntry& entry) {
  for (;;) {
    // Tested before the buffer is touched: after a failed open there is none.
    if (at_end_) return false;
    if (offset_ >= filled_ && !refill()) return false;
    auto* d = reinterpret_cast<struct dirent64*>(buffer_.get() + offset_);
    offset_ += d->d_reclen;
    if (is_dot_or_dotdot(d->d_name)) continue;

    entry.name = std::string_view(d->d_name);
    // The caller may pass the same entry again, so what the previous one left is cleared.
    entry.size = 0;
    entry.modified = 0;
    entry.error.reset();
    if (d->d_type == DT_DIR) {
      entry.kind = EntryKind::kFolder;
    } else if (d->d_type == DT_LNK) {
      entry.kind = EntryKind::kLink;
    } else {
      // Files need this call for size and time; DT_UNKNOWN, which some file systems report, needs
      // it for the kind itself.
      auto meta = stat_at(dir_fd_, d->d_name, /*follow=*/false);
      if (meta.ok()) {
        entry.kind = meta->kind;
        entry.size = meta->size;
        entry.modified = meta->is_file() ? meta->modified : 0;
      } else {
        entry.error = meta.error();
      }
    }
    return true;
  }
}

}  // namespace vellamir::fs
