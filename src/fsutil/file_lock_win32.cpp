#include "fsutil/file_lock.h"

#include <windows.h>

#include "fsutil/handles_win32.h"

namespace vellamir::fs {

void FileLock::release() {
  if (handle_ == kNoHandle) return;
  CloseHandle(handle_);
  handle_ = kNoHandle;
}

// Opened without sharing: a second open fails until the first handle is
// closed, which the system does when its process ends.
Result<FileLock> lock_file(const std::string& path, bool wait) {
  for (;;) {
    HANDLE h = CreateFileW(win32::long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return FileLock(h);
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return win32::last_error();
    if (!wait) return OsError(static_cast<int>(error), OsError::Kind::kBusy);
    Sleep(50);
  }
}

}  // namespace vellamir::fs
