// The vellamir-cli program that the tests running it as a process start:
// the one built beside them, or another build named by
// VELLAMIR_CLI_UNDER_TEST (the Windows build, through a script that runs
// it under Wine), which must then pass the same checks.
#pragma once

#include <cstdlib>
#include <string>

namespace vellamir::cli {

inline std::string program_under_test() {
  const char* other = std::getenv("VELLAMIR_CLI_UNDER_TEST");
  return other != nullptr && *other != '\0' ? std::string(other) : std::string(VELLAMIR_CLI_PATH);
}

}  // namespace vellamir::cli
