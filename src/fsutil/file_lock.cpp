/*
 * Lets a lock change holders: the one held before is released first, and the source is left empty.
 */
#include "fsutil/file_lock.h"

namespace vellamir::fs {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

}  // namespace vellamir::fs
