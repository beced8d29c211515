// A value or an operating-system error (or another kind of error, for
// layers whose failures are not system calls).
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "fsutil/os_error.h"

namespace vellamir::fs {

template <typename T, typename E = OsError>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, E> state_;
};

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
