// Reading JSON that comes from outside: duplicate keys are remembered and
// type errors are described the way the command layer reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellamir::json_input {

// An object in which a key appeared more than once gets this extra member:
// an array of the repeated keys (the last value of a key wins).
inline constexpr const char* kDuplicateKeys = "\x01duplicate-keys";

// Parses text; returns nothing when it is not valid JSON (error set then).
std::optional<nlohmann::ordered_json> parse(std::string_view text, std::string* error = nullptr);

// True when `key` was given more than once in `object`.
bool has_duplicate_key(const nlohmann::ordered_json& object, std::string_view key);

// A copy of `value` without the marks parse() left for repeated keys, for a
// value that is kept as it came (the mark must never reach a file).
nlohmann::ordered_json without_duplicate_marks(const nlohmann::ordered_json& value);

// The kind of a value as the reader names it in a type error:
// string "x", integer `5`, floating point `2.5`, boolean `true`, null, map,
// sequence.
std::string describe_value(const nlohmann::ordered_json& value);

// "invalid type: {describe_value}, expected {expected}"
std::string invalid_type(const nlohmann::ordered_json& value, std::string_view expected);

}  // namespace vellamir::json_input
