#include "fsutil/os_error.h"

#include <cerrno>
#include <cstring>

namespace vellamir::fs {

namespace {

using Kind = OsError::Kind;

// The codes of each kind; a kind's first code is the one of() gives.
struct KindOfCode {
  int code;
  Kind kind;
};
constexpr KindOfCode kKinds[] = {
    {ENOENT, Kind::kNotFound},
    {EEXIST, Kind::kAlreadyExists},
    {ELOOP, Kind::kIsLink},
    {ENOTDIR, Kind::kNotAFolder},
    {EISDIR, Kind::kIsAFolder},
    {OsError::kNotRegularFile, Kind::kNotRegularFile},
    {EACCES, Kind::kPermissionDenied},
    {EPERM, Kind::kPermissionDenied},
    {EROFS, Kind::kReadOnlyFileSystem},
    {ENOTEMPTY, Kind::kNotEmpty},
    {ENOSPC, Kind::kDiskFull},
    {EDQUOT, Kind::kDiskFull},
    {EBUSY, Kind::kBusy},
    {EOPNOTSUPP, Kind::kNotSupported},
    {EIO, Kind::kInputOutput},
};

Kind kind_of(int code) {
  for (const KindOfCode& entry : kKinds) {
    if (entry.code == code) return entry.kind;
  }
  return Kind::kOther;
}

}  // namespace

OsError::OsError(int code) : code_(code), kind_(kind_of(code)) {}

OsError OsError::last() { return OsError(errno); }

OsError OsError::of(Kind kind) {
  for (const KindOfCode& entry : kKinds) {
    if (entry.kind == kind) return OsError(entry.code);
  }
  return OsError(EIO);
}

std::string describe_os_error(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("Unknown error");
}

std::string OsError::text() const {
  if (code_ == kNotRegularFile) return "Not a regular file";
  return describe_os_error(code_) + " (os error " + std::to_string(code_) + ")";
}

bool OsError::is_device_gone() const { return code_ == ENOTCONN || code_ == EIO || code_ == ENODEV; }

bool OsError::may_be_refused_name() const {
  return code_ == ENOENT || code_ == EPERM || code_ == EINVAL || code_ == EILSEQ;
}

}  // namespace vellamir::fs
