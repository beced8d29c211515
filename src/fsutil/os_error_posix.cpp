#include "fsutil/os_error.h"

#include <cerrno>
#include <cstring>

namespace vellamir::fs {

OsError OsError::last() { return OsError(errno); }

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

bool OsError::is_not_found() const { return code_ == ENOENT; }

bool OsError::is_disk_full() const { return code_ == ENOSPC || code_ == EDQUOT; }

bool OsError::already_exists() const { return code_ == EEXIST; }

bool OsError::is_link() const { return code_ == ELOOP; }

bool OsError::is_not_a_folder() const { return code_ == ENOTDIR; }

bool OsError::is_not_a_file() const { return code_ == EISDIR || code_ == EINVAL || code_ == kNotRegularFile; }

OsError OsError::exists() { return OsError(EEXIST); }
bool OsError::is_device_gone() const { return code_ == ENOTCONN || code_ == EIO || code_ == ENODEV; }

bool OsError::may_be_refused_name() const {
  return code_ == ENOENT || code_ == EPERM || code_ == EINVAL || code_ == EILSEQ;
}

}  // namespace vellamir::fs
