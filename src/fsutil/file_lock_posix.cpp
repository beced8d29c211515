#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "fsutil/file_lock.h"

namespace vellamir::fs {

void FileLock::release() {
  if (handle_ == kNoHandle) return;
  ::close(handle_);  // closing the last descriptor drops the lock
  handle_ = kNoHandle;
}

// flock() locks belong to the open file description, so they end with the
// process and are not shared with another open of the same file; FUSE
// drivers that do not lock themselves get the kernel's local lock.
Result<FileLock> lock_file(const std::string& path, bool wait) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return OsError::last();
  FileLock lock(fd);
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return lock;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return OsError(errno, OsError::Kind::kBusy);
    return OsError::last();
  }
}

}  // namespace vellamir::fs
