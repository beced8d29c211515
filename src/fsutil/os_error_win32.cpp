#include "fsutil/os_error.h"

#include <windows.h>

#include "fsutil/handles_win32.h"

namespace vellamir::fs {

OsError OsError::last() { return OsError(static_cast<int>(GetLastError())); }

std::string describe_os_error(int code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0) {
    // No English text installed: the system's own language.
    n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  if (n == 0 || text == nullptr) return "Unknown error";
  std::wstring w(text, n);
  LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  return win32::narrow(w);
}

std::string OsError::text() const {
  if (code_ == kNotRegularFile) return "Not a regular file";
  return describe_os_error(code_) + " (os error " + std::to_string(code_) + ")";
}

bool OsError::is_not_found() const { return code_ == ERROR_FILE_NOT_FOUND || code_ == ERROR_PATH_NOT_FOUND; }

bool OsError::is_disk_full() const {
  return code_ == ERROR_HANDLE_DISK_FULL || code_ == ERROR_DISK_FULL || code_ == ERROR_DISK_QUOTA_EXCEEDED;
}

bool OsError::already_exists() const { return code_ == ERROR_FILE_EXISTS || code_ == ERROR_ALREADY_EXISTS; }

bool OsError::is_link() const { return code_ == win32::kLinkRefused; }

bool OsError::is_not_a_folder() const { return code_ == win32::kNotAFolder; }

bool OsError::is_not_a_file() const { return code_ == win32::kIsAFolder || code_ == kNotRegularFile; }

bool OsError::is_device_gone() const {
  return code_ == ERROR_NOT_READY || code_ == ERROR_DEV_NOT_EXIST || code_ == ERROR_DEVICE_NOT_CONNECTED ||
         code_ == ERROR_IO_DEVICE || code_ == ERROR_DEVICE_REMOVED;
}

bool OsError::may_be_refused_name() const {
  return code_ == ERROR_INVALID_NAME || code_ == ERROR_BAD_PATHNAME || code_ == ERROR_FILENAME_EXCED_RANGE;
}

OsError OsError::exists() { return OsError(ERROR_ALREADY_EXISTS); }

}  // namespace vellamir::fs
