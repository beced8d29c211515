/*
 * Turns the members of one JSON object into typed C++ values and keeps at most one error sentence
 * per reader. A read looks its key up through find(), checks the JSON type, and either returns the
 * value or records a sentence through fail() and returns an empty or zero value. Once an error is
 * recorded, later reads return at once, so callers read everything in a row. They must check ok()
 * before using any of the results, since a default value looks the same as a real one.
 */
#include "lib/command_args.h"

#include <limits>

#include "base/json_input.h"

namespace vellamir {

namespace {

// The JSON library stores a parsed non-negative integer as unsigned, while a value built from a
// C++ int is stored as signed, so both forms are accepted. 2.0 is stored as floating point and is
// refused, as is -1. `out` is left untouched when this returns false.
bool read_unsigned(const nlohmann::ordered_json& v, uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return true;
  }
  // is_number_integer() is true for unsigned values too; they have already returned above, so the
  // signed read cannot wrap a number beyond INT64_MAX.
  if (v.is_number_integer() && v.get<int64_t>() >= 0) {
    out = static_cast<uint64_t>(v.get<int64_t>());
    return true;
  }
  return false;
}

}  // namespace

ArgumentReader::ArgumentReader(std::string command, const nlohmann::ordered_json& args)
    : command_(std::move(command)), args_(args) {
  // An error set here, before any read, makes every later read a no-op.
  if (!args_.is_object() && !args_.is_null())
    error_ = "Invalid arguments for command `" + command_ + "`: expected a JSON object.";
}

void ArgumentReader::fail(const char* name, const std::string& detail) {
  // `detail` comes without a full stop, because one is added here.
  if (!error_) error_ = "Invalid argument `" + std::string(name) + "` for command `" + command_ + "`: " + detail + ".";
}

// The result points into args_, so it is valid only as long as the caller's JSON is. A key holding
// JSON null gives a non-null pointer, which leaves each reader to decide whether null is
// acceptable.
const nlohmann::ordered_json* ArgumentReader::find(const char* name) {
  if (error_) return nullptr;
  if (!args_.is_object()) return nullptr;  // null: no arguments were sent
  auto it = args_.find(name);
  return it == args_.end() ? nullptr : &*it;
}

uint64_t ArgumentReader::unsigned_integer(const char* name) {
  if (error_) return 0;
  const nlohmann::ordered_json* v = find(name);
  uint64_t out = 0;
  // An explicit null is not a missing key: it is found and then fails the type check.
  if (v == nullptr) {
    fail(name, "missing required key");
  } else if (!read_unsigned(*v, out)) {
    fail(name, "expected an unsigned integer");
  }
  return out;
}

std::optional<int64_t> ArgumentReader::optional_integer(const char* name) {
  if (error_) return std::nullopt;
  const nlohmann::ordered_json* v = find(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  // Parsed non-negative numbers arrive here and are compared before the cast: 9223372036854775807
  // passes, while 9223372036854775808 falls through to fail() instead of wrapping to a negative
  // number.
  if (v->is_number_unsigned() && v->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v->get<uint64_t>());
  fail(name, "expected an integer or null");
  return std::nullopt;
}

std::string ArgumentReader::string(const char* name) {
  if (error_) return {};
  const nlohmann::ordered_json* v = find(name);
  if (v == nullptr) {
    fail(name, "missing required key");
    return {};
  }
  if (!v->is_string()) {
    fail(name, "expected a string");
    return {};
  }
  return v->get<std::string>();
}

std::string ArgumentReader::path(const char* name) {
  std::string out = string(name);
  // The search covers the string's full length, so a NUL at the very end is found too. After a
  // failed string() the text is empty, nothing is found and the first error stands.
  if (out.find('\0') != std::string::npos) {
    fail(name, kNulInPathDetail);
    return {};
  }
  return out;
}

std::optional<std::string> ArgumentReader::optional_string(const char* name) {
  if (error_) return std::nullopt;
  const nlohmann::ordered_json* v = find(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) {
    fail(name, "expected a string or null");
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<std::string> ArgumentReader::optional_path(const char* name) {
  auto out = optional_string(name);
  if (out && out->find('\0') != std::string::npos) {
    fail(name, kNulInPathDetail);
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> ArgumentReader::optional_choice(const char* name,
                                                           std::initializer_list<std::string_view> choices,
                                                           const char* described) {
  auto value = optional_string(name);
  // Nothing here means missing, null or a wrong type; for the last, optional_string() has already
  // recorded the error.
  if (!value) return std::nullopt;
  for (std::string_view choice : choices) {
    // The match is exact, including case: "Dark" does not match "dark".
    if (*value == choice) return value;
  }
  fail(name, std::string("expected ") + described);
  return std::nullopt;
}

std::optional<bool> ArgumentReader::optional_boolean(const char* name) {
  if (error_) return std::nullopt;
  const nlohmann::ordered_json* v = find(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) {
    fail(name, "expected a boolean or null");
    return std::nullopt;
  }
  return v->get<bool>();
}

std::optional<uint64_t> ArgumentReader::optional_unsigned(const char* name, uint64_t low, uint64_t high) {
  if (error_) return std::nullopt;
  const nlohmann::ordered_json* v = find(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  // The sign is checked before any unsigned read, because -1 read as uint64_t becomes
  // 18446744073709551615 and would pass when `high` is that large.
  const bool whole = v->is_number_unsigned() || (v->is_number_integer() && v->get<int64_t>() >= 0);
  if (whole && v->get<uint64_t>() >= low && v->get<uint64_t>() <= high) return v->get<uint64_t>();
  fail(name, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high) + " or null");
  return std::nullopt;
}

// Order and duplicates are kept. An empty array is valid, so only ok() tells it from a failure.
std::vector<uint64_t> ArgumentReader::unsigned_array(const char* name) {
  std::vector<uint64_t> out;
  if (error_) return out;
  const nlohmann::ordered_json* v = find(name);
  if (v == nullptr) {
    fail(name, "missing required key");
    return out;
  }
  if (!v->is_array()) {
    fail(name, "expected an array of unsigned integers");
    return out;
  }
  for (const auto& item : *v) {
    uint64_t id;
    if (!read_unsigned(item, id)) {
      fail(name, "expected an array of unsigned integers");
      // The numbers collected so far are dropped: [1,2,-3] yields an empty vector, not {1,2}.
      return {};
    }
    out.push_back(id);
  }
  return out;
}

scan::SyncScope ArgumentReader::scope(const char* name) {
  if (error_) return {};
  const nlohmann::ordered_json* v = find(name);
  if (v == nullptr) {
    fail(name, "missing required key");
    return {};
  }
  auto result = scan::scope_from_json(*v);
  // The scope parser's own sentence becomes the detail, so its text reaches the user unchanged
  // between the prefix and the full stop.
  if (!result) {
    fail(name, result.error());
    return {};
  }
  return std::move(result).value();
}

}  // namespace vellamir
