// What a platform call returns: a value or an OsError, or for calls
// without a value, a Status.
#pragma once

#include <cassert>
#include <optional>

#include "base/result.h"
#include "fsutil/os_error.h"

namespace vellamir::fs {

template <typename T>
using Result = vellamir::Result<T, OsError>;

// Success without a value, or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(OsError error) : error_(error) {}  // NOLINT: implicit by design
  static Status from_errno() { return Status(OsError::last()); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const OsError& error() const {
    assert(!ok());
    return *error_;
  }

 private:
  std::optional<OsError> error_;
};

}  // namespace vellamir::fs
