/*
 * Reads JSON text into an ordered json value through a SAX handler, with a nesting limit and an
 * optional record of repeated keys. The handler keeps a stack of open containers; each finished
 * value goes to the innermost one, or becomes the root when none is open. Repeated keys are
 * recorded as an extra member under kDuplicateKeys, which the later helpers query or remove. The
 * remaining functions measure nesting and word type errors.
 */
#include "base/json_input.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace vellamir::json_input {

using json = nlohmann::ordered_json;

namespace {

// One object or array being read. Members are collected in a plain vector
// and a hash table of their keys, and become a json value only when the
// container closes: a repeated key is found in constant time, and no value
// that is already complete is ever copied (the json object's own storage
// copies its members whenever it grows).
struct Frame {
  struct Key {
    size_t index;   // in members
    bool repeated;  // already listed in duplicates
  };
  // Means that the pending key is new and its value is to be appended; other slots are indexes
  // into members.
  static constexpr size_t kNewMember = static_cast<size_t>(-1);

  bool is_object = false;
  json::array_t items;
  std::vector<std::pair<std::string, json>> members;
  std::unordered_map<std::string, Key> keys;
  std::vector<std::string> duplicates;  // in the order they were repeated
  std::string pending_key;
  size_t pending_slot = kNewMember;

  // Each call must be followed by one add before the next key, since a new key is recorded at the
  // index its value will take. For {"a":1,"b":2,"a":3}, the second "a" finds slot 0, so the result
  // is {"a":3,"b":2} with "a" listed once as a duplicate, however often it comes again.
  void take_key(std::string key) {
    auto [it, added] = keys.try_emplace(key, Key{members.size(), false});
    if (added) {
      pending_slot = kNewMember;
    } else {
      pending_slot = it->second.index;
      if (!it->second.repeated) duplicates.push_back(key);
      it->second.repeated = true;
    }
    pending_key = std::move(key);
  }

  void add(json value) {
    if (!is_object) {
      items.push_back(std::move(value));
    } else if (pending_slot == kNewMember) {
      members.emplace_back(std::move(pending_key), std::move(value));
    } else {
      members[pending_slot].second = std::move(value);  // the last value wins, in the first place
    }
  }

  // Moves the contents out, so a frame can be finished only once.
  json finish(bool mark_duplicates) {
    if (!is_object) {
      json out(json::value_t::array);
      out.get_ref<json::array_t&>() = std::move(items);
      return out;
    }
    if (mark_duplicates && !duplicates.empty()) {
      json marks(json::value_t::array);
      for (auto& key : duplicates) marks.push_back(std::move(key));
      // Going through take_key means that a member of the input that already has this name is
      // overwritten rather than joined by a second one.
      take_key(kDuplicateKeys);
      add(std::move(marks));
    }
    json out(json::value_t::object);
    auto& object = out.get_ref<json::object_t&>();
    object.reserve(members.size());
    // Appends without looking for an equal key, which holds only because take_key has already made
    // the keys unique.
    for (auto& [key, value] : members) object.emplace_back(std::move(key), std::move(value));
    return out;
  }
};

// A callback that returns false stops the parse. Scalars go straight to put, while containers pass
// through open and close.
class Builder : public nlohmann::json_sax<json> {
 public:
  explicit Builder(const ParseOptions& options) : options_(options) {}

  json root;
  bool too_deep = false;

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    frames_.back().take_key(std::move(k));
    return true;
  }

  // Returning false makes sax_parse report failure as its result instead of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool put(json value) {
    if (frames_.empty()) {
      root = std::move(value);
    } else {
      frames_.back().add(std::move(value));
    }
    return true;
  }
  bool open(bool is_object) {
    // Checked before the push, so max_depth counts the containers open at once: with a limit of 2,
    // "[[1]]" passes and the third bracket of "[[[" fails. The flag lets parse tell this from
    // malformed text.
    if (frames_.size() >= options_.max_depth) {
      too_deep = true;
      return false;
    }
    frames_.emplace_back().is_object = is_object;
    return true;
  }
  bool close() {
    // The frame is finished and popped before put runs, so that the value lands in the parent
    // container and not in itself.
    json done = frames_.back().finish(options_.mark_duplicates);
    frames_.pop_back();
    return put(std::move(done));
  }

  const ParseOptions options_;
  std::vector<Frame> frames_;
};

}  // namespace

// `problem` may be null and is written only on failure.
std::optional<json> parse(std::string_view text, ParseProblem* problem, const ParseOptions& options) {
  auto fail = [problem](ParseProblem p) -> std::optional<json> {
    if (problem) *problem = p;
    return std::nullopt;
  };
  // The JSON reader stops at a NUL byte as if the text ended there; no
  // JSON text can hold one, so whatever follows must not be ignored.
  if (text.find('\0') != std::string_view::npos) return fail(ParseProblem::kNotJson);
  Builder builder(options);
  bool ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                            /*strict=*/true);
  if (!ok) return fail(builder.too_deep ? ParseProblem::kTooDeep : ParseProblem::kNotJson);
  // The root is a member, so without the explicit move the whole tree would be copied.
  return std::move(builder.root);
}

// A scalar has depth 0, [] has 1 and {"a":[1]} has 2. The explicit stack keeps deep nesting off
// the call stack.
size_t depth(const json& value) {
  size_t deepest = 0;
  std::vector<std::pair<const json*, size_t>> stack{{&value, 0}};
  while (!stack.empty()) {
    auto [v, d] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d + 1);
    for (const auto& child : *v) stack.emplace_back(&child, d + 1);
  }
  return deepest;
}

// Finds marks only in an object parsed with mark_duplicates on; otherwise the answer is normally
// false even for a key that was repeated.
bool has_duplicate_key(const json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto it = object.find(kDuplicateKeys);
  if (it == object.end() || !it->is_array()) return false;
  for (const auto& k : *it)
    if (k.is_string() && k.get_ref<const std::string&>() == key) return true;
  return false;
}

void strip_duplicate_marks(json& value) {
  std::vector<json*> stack{&value};
  while (!stack.empty()) {
    json* v = stack.back();
    stack.pop_back();
    // Erase before taking the children's addresses: removing a member shifts those after it and
    // would leave stored pointers wrong.
    if (v->is_object()) v->erase(kDuplicateKeys);
    if (v->is_structured())
      for (auto& child : *v) stack.push_back(&child);
  }
}

json without_duplicate_marks(const json& value) {
  json out = value;
  strip_duplicate_marks(out);
  return out;
}

std::string describe_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    // Kept apart from the signed case because values above the int64_t maximum fit only here.
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      // The replace handler keeps dump from throwing on a string with invalid UTF-8.
      return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// For the value true and the expectation "a string" this gives: invalid type: boolean `true`,
// expected a string.
std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

}  // namespace vellamir::json_input
