// A value, or the sentence that says why there is none. The update client's
// failures are messages for the user, not operating-system errors.
#pragma once

#include <string>
#include <utility>

#include "fsutil/result.h"

namespace vellamir::update {

struct Failure {
  std::string message;
};

template <typename T>
using Expected = fs::Result<T, Failure>;

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

}  // namespace vellamir::update
