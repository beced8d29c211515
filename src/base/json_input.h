// Reading JSON that comes from outside: duplicate keys are remembered,
// nesting is bounded, and type errors are described the way the command
// layer reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellamir::json_input {

// An object in which a key appeared more than once gets this extra member:
// an array of the repeated keys (the last value of a key wins).
inline constexpr const char* kDuplicateKeys =
    "\x01"
    "duplicate-keys";

// How deep objects and arrays may nest in a request. Bounded so that every
// recursive walk of a value (copy, comparison, writing) has a small,
// known depth, whatever a sender writes.
inline constexpr size_t kMaxRequestDepth = 256;

struct ParseOptions {
  size_t max_depth = kMaxRequestDepth;  // `[]` and `{}` are depth 1
  bool mark_duplicates = true;          // else the last value wins silently
};

enum class ParseProblem : uint8_t {
  kNotJson,  // not one JSON text (a NUL byte or anything after it included)
  kTooDeep,  // nested deeper than ParseOptions::max_depth
};

// Parses exactly one JSON text: JSON white space may surround it, nothing
// else. Time and memory grow linearly with the text; nothing recurses.
std::optional<nlohmann::ordered_json> parse(std::string_view text, ParseProblem* problem = nullptr,
                                            const ParseOptions& options = {});

// How deep objects and arrays nest in `value` (a scalar is 0).
size_t depth(const nlohmann::ordered_json& value);

// True when `key` was given more than once in `object`.
bool has_duplicate_key(const nlohmann::ordered_json& object, std::string_view key);

// Removes the marks parse() left for repeated keys, in place, from a value
// that is kept or echoed as it came (the mark must never reach a file).
void strip_duplicate_marks(nlohmann::ordered_json& value);
nlohmann::ordered_json without_duplicate_marks(const nlohmann::ordered_json& value);

// The kind of a value as the reader names it in a type error:
// string "x", integer `5`, floating point `2.5`, boolean `true`, null, map,
// sequence.
std::string describe_value(const nlohmann::ordered_json& value);

// "invalid type: {describe_value}, expected {expected}"
std::string invalid_type(const nlohmann::ordered_json& value, std::string_view expected);

}  // namespace vellamir::json_input
