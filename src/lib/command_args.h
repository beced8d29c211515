// Reading a command's named arguments. Every reader either yields the value
// or the command layer's message naming the argument and the command.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/sync_scope.h"

namespace vellamir {

// How every command refuses a path argument with a NUL byte.
inline constexpr const char* kNulInPathDetail = "a path cannot contain a NUL character";

// Reads the arguments of one command; the first failure is kept and every
// later read is skipped, so a command reads all its arguments and then
// checks ok() once.
//
// The reader refers to `args` without copying them: it must not outlive
// them (a temporary is refused at compile time).
class ArgumentReader {
 public:
  ArgumentReader(std::string command, const nlohmann::ordered_json& args);
  ArgumentReader(std::string command, const nlohmann::ordered_json&& args) = delete;

  uint64_t unsigned_integer(const char* name);
  std::optional<int64_t> optional_integer(const char* name);  // the `threads` rule
  std::string string(const char* name);
  // A string naming a file or folder. A NUL byte is refused: the system
  // would read the path as the shorter one before it.
  std::string path(const char* name);
  // Missing and null read as nothing.
  std::optional<std::string> optional_string(const char* name);
  std::optional<std::string> optional_path(const char* name);
  // One of `choices`, or nothing for missing and null; `described` lists
  // them for the message ("\"light\", \"dark\" or null").
  std::optional<std::string> optional_choice(const char* name, std::initializer_list<std::string_view> choices,
                                             const char* described);
  // Missing and null read as nothing.
  std::optional<bool> optional_boolean(const char* name);
  // An integer from `low` to `high`, or nothing for missing and null.
  std::optional<uint64_t> optional_unsigned(const char* name, uint64_t low, uint64_t high);
  std::vector<uint64_t> unsigned_array(const char* name);
  scan::SyncScope scope(const char* name);

  bool ok() const { return !error_.has_value(); }
  const std::string& error() const { return *error_; }

 private:
  const nlohmann::ordered_json* find(const char* name);
  void fail(const char* name, const std::string& detail);

  std::string command_;
  const nlohmann::ordered_json& args_;
  std::optional<std::string> error_;
};

}  // namespace vellamir
