/*
 * Supplies the errno side of OsError: the table that gives codes their kinds, the capture of the
 * last error, its text, and two tests on raw codes for which the kinds are too coarse.
 */
#include "fsutil/os_error.h"

#include <cerrno>
#include <cstring>

#include "fsutil/os_error_codes.h"

namespace vellamir::fs {

namespace {

using Kind = OsError::Kind;

// EACCES comes before EPERM, so OsError::of(kPermissionDenied) yields EACCES, while either code
// maps to that kind.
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

}  // namespace

std::span<const KindOfCode> os_error_kinds() { return kKinds; }

// Later calls may overwrite errno, so this has to run before any cleanup such as close().
OsError OsError::last() { return OsError(errno); }

std::string describe_os_error(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("Unknown error");
}

// ECONNABORTED: a request in flight when a FUSE driver's connection ended.
bool OsError::is_device_gone() const {
  return code_ == ENOTCONN || code_ == EIO || code_ == ENODEV || code_ == ECONNABORTED;
}

bool OsError::may_be_refused_name() const {
  return code_ == ENOENT || code_ == EPERM || code_ == EINVAL || code_ == EILSEQ;
}

}  // namespace vellamir::fs
