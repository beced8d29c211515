/*
 * Gives OsError its Windows half. The table assigns kinds to system codes and to the refusals the
 * handle layer raises itself, and the shared lookup reads it in both directions. Message text
 * comes from the system as UTF-16 and leaves as UTF-8. The two predicates look at raw codes,
 * because several of those have no kind of their own.
 */
#include "fsutil/os_error.h"

#include <windows.h>

#include "fsutil/handles_win32.h"
#include "fsutil/os_error_codes.h"

namespace vellamir::fs {

namespace {

using Kind = OsError::Kind;

// The first row of a kind is what OsError::of() returns: kNotFound gives ERROR_FILE_NOT_FOUND,
// though ERROR_PATH_NOT_FOUND reads as the same kind.
constexpr KindOfCode kKinds[] = {
    {ERROR_FILE_NOT_FOUND, Kind::kNotFound},
    {ERROR_PATH_NOT_FOUND, Kind::kNotFound},
    {ERROR_ALREADY_EXISTS, Kind::kAlreadyExists},
    {ERROR_FILE_EXISTS, Kind::kAlreadyExists},
    {win32::kLinkRefused, Kind::kIsLink},
    {win32::kNotAFolder, Kind::kNotAFolder},
    {win32::kIsAFolder, Kind::kIsAFolder},
    {OsError::kNotRegularFile, Kind::kNotRegularFile},
    {ERROR_ACCESS_DENIED, Kind::kPermissionDenied},
    {ERROR_WRITE_PROTECT, Kind::kReadOnlyFileSystem},
    {ERROR_DIR_NOT_EMPTY, Kind::kNotEmpty},
    {ERROR_DISK_FULL, Kind::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, Kind::kDiskFull},
    {ERROR_DISK_QUOTA_EXCEEDED, Kind::kDiskFull},
    // Another program holds the entry open without sharing it.
    {ERROR_SHARING_VIOLATION, Kind::kBusy},
    {ERROR_LOCK_VIOLATION, Kind::kBusy},
    {ERROR_NOT_SUPPORTED, Kind::kNotSupported},
    {ERROR_IO_DEVICE, Kind::kInputOutput},
    {ERROR_CRC, Kind::kInputOutput},
};

}  // namespace

std::span<const KindOfCode> os_error_kinds() { return kKinds; }

OsError OsError::last() { return OsError(static_cast<int>(GetLastError())); }

std::string describe_os_error(int code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address here,
  // which is why the pointer's own address goes in as the buffer argument.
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
  // Copied before LocalFree() releases the system's buffer; the trimming below removes the line
  // break that system messages end with.
  std::wstring w(text, n);
  LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  return win32::narrow(w);
}

bool OsError::is_device_gone() const {
  return code_ == ERROR_NOT_READY || code_ == ERROR_DEV_NOT_EXIST || code_ == ERROR_DEVICE_NOT_CONNECTED ||
         code_ == ERROR_IO_DEVICE || code_ == ERROR_DEVICE_REMOVED;
}

bool OsError::may_be_refused_name() const {
  return code_ == ERROR_INVALID_NAME || code_ == ERROR_BAD_PATHNAME || code_ == ERROR_FILENAME_EXCED_RANGE;
}

}  // namespace vellamir::fs
