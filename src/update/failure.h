// Why an update step failed. The update client's failures are sentences
// for the user, not operating-system errors.
#pragma once

#include <string>
#include <utility>

#include "base/result.h"

namespace vellamir::update {

struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

}  // namespace vellamir::update
