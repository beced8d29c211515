// Reading a command's named arguments. Every reader either yields the value
// or the command layer's message naming the argument and the command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/sync_scope.h"

namespace vellamir {

// How every command refuses a path argument with a NUL byte.
inline constexpr const char* kNulInPathDetail = "a path cannot contain a NUL character";

class ArgumentError {
 public:
  ArgumentError(std::string message) : message_(std::move(message)) {}  // NOLINT
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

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
