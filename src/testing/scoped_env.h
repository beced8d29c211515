// An environment variable set for one test.
#pragma once

#include <optional>
#include <string>

namespace vellamir::testing {

// Sets (or unsets, for nullopt) a variable and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vellamir::testing
