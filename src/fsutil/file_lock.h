// An exclusive lock on a file that lives exactly as long as its holder: it
// is released when the holder closes it or its process ends in any way
// (kill -9 included), so a lock file left behind never blocks anyone.
#pragma once

#include <string>

#include "fsutil/native_handle.h"
#include "fsutil/result.h"

namespace vellamir::fs {

class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(NativeHandle handle) : handle_(handle) {}
  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  bool held() const { return handle_ != kNoHandle; }
  void release();

 private:
  NativeHandle handle_ = kNoHandle;
};

// Opens (creating it when missing, mode 0600) the file at `path` and locks
// it for this process alone. Another holder makes it fail at once with an
// OsError of kind kBusy, or with `wait`, makes it wait for the lock. The
// handle is not inherited by programs this process starts.
Result<FileLock> lock_file(const std::string& path, bool wait);

}  // namespace vellamir::fs
