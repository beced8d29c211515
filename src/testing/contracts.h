// The tables the core's tests share with the interface's tests
// (contracts/ at the top of the repository).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace vellamir::testing {

// The parsed file contracts/<name>; throws when it cannot be read.
nlohmann::json read_contract(std::string_view name);

}  // namespace vellamir::testing
