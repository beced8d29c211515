/*
 * Parses JSON text into an ordered value that remembers which object keys were repeated, and words
 * values for type errors. parse feeds the library's SAX events to a builder, which records
 * repeated keys in an array stored inside the object itself under kDuplicateKeys;
 * has_duplicate_key reads that array. As the mark is an ordinary member, code that walks or writes
 * out a parsed object meets it unless without_duplicate_marks has made a copy first.
 */
#include "scan/json_input.h"

#include <vector>

namespace vellamir::json_input {

using json = nlohmann::ordered_json;

namespace {

// Builds a json value like the library's own parser, but marks repeated
// keys instead of silently dropping them.
class Builder : public nlohmann::json_sax<json> {
 public:
  json root;
  std::string error;

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    json& object = *stack_.back();
    // For {"a":1,"a":2,"a":3} the mark becomes ["a"], listed once however often the key returns.
    // This must run before the key is moved into key_ below.
    if (object.contains(k)) {
      json& dups = object[kDuplicateKeys];
      if (!dups.is_array()) dups = json::array();
      if (std::find(dups.begin(), dups.end(), k) == dups.end()) dups.push_back(k);
    }
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }

 private:
  json* place(json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // A repeated key finds its existing slot, so the last value wins but keeps the first one's
    // position.
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool put(json value) {
    place(std::move(value));
    return true;
  }
  bool open(json value) {
    stack_.push_back(place(std::move(value)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  // The open containers, innermost last. The pointers stay valid because a container gains members
  // only while it is on top, when no pointer to a child of it is held.
  std::vector<json*> stack_;
  std::string key_;
};

}  // namespace

std::optional<json> parse(std::string_view text, std::string* error) {
  Builder builder;
  // Strict mode makes text after the first value an error.
  bool ok = json::sax_parse(text.begin(), text.end(), &builder,
                            nlohmann::detail::input_format_t::json, /*strict=*/true);
  if (!ok) {
    if (error) *error = builder.error.empty() ? "invalid JSON" : builder.error;
    return std::nullopt;
  }
  return std::move(builder.root);
}

bool has_duplicate_key(const json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto it = object.find(kDuplicateKeys);
  if (it == object.end() || !it->is_array()) return false;
  for (const auto& k : *it)
    if (k.is_string() && k.get_ref<const std::string&>() == key) return true;
  return false;
}

json without_duplicate_marks(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      if (it.key() != kDuplicateKeys) out[it.key()] = without_duplicate_marks(it.value());
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(without_duplicate_marks(item));
    return out;
  }
  return value;
}

std::string describe_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // With the default handler dump would throw on invalid UTF-8; here the bad bytes are replaced,
    // so the message can still be built.
    case json::value_t::string: return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// The number 5 with "a string" expected gives: invalid type: integer `5`, expected a string.
std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

}  // namespace vellamir::json_input
