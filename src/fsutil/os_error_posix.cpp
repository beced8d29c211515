#include "fsutil/os_error.h"

#include <cerrno>
#include <cstring>

namespace vellamir::fs {

namespace {

using Kind = OsError::Kind;

Kind kind_of(int code) {
  switch (code) {
    case ENOENT:
      return Kind::kNotFound;
    case EEXIST:
      return Kind::kAlreadyExists;
    case ELOOP:
      return Kind::kIsLink;
    case ENOTDIR:
      return Kind::kNotAFolder;
    case EISDIR:
      return Kind::kIsAFolder;
    case OsError::kNotRegularFile:
      return Kind::kNotRegularFile;
    case EACCES:
    case EPERM:
      return Kind::kPermissionDenied;
    case EROFS:
      return Kind::kReadOnlyFileSystem;
    case ENOTEMPTY:
      return Kind::kNotEmpty;
    case ENOSPC:
    case EDQUOT:
      return Kind::kDiskFull;
    case EBUSY:
      return Kind::kBusy;
    case EOPNOTSUPP:
      return Kind::kNotSupported;
    case EIO:
      return Kind::kInputOutput;
    default:
      return Kind::kOther;
  }
}

}  // namespace

OsError::OsError(int code) : code_(code), kind_(kind_of(code)) {}

OsError OsError::last() { return OsError(errno); }

OsError OsError::of(Kind kind) {
  switch (kind) {
    case Kind::kNotFound:
      return OsError(ENOENT);
    case Kind::kAlreadyExists:
      return OsError(EEXIST);
    case Kind::kIsLink:
      return OsError(ELOOP);
    case Kind::kNotAFolder:
      return OsError(ENOTDIR);
    case Kind::kIsAFolder:
      return OsError(EISDIR);
    case Kind::kNotRegularFile:
      return OsError(kNotRegularFile);
    case Kind::kPermissionDenied:
      return OsError(EACCES);
    case Kind::kReadOnlyFileSystem:
      return OsError(EROFS);
    case Kind::kNotEmpty:
      return OsError(ENOTEMPTY);
    case Kind::kDiskFull:
      return OsError(ENOSPC);
    case Kind::kBusy:
      return OsError(EBUSY);
    case Kind::kNotSupported:
      return OsError(EOPNOTSUPP);
    case Kind::kInputOutput:
    case Kind::kOther:
      break;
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

}  // namespace vellamir::fs
