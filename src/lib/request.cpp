/*
 * Turns one text into a Request or a refusal that says why. The text is parsed first, then its
 * shape is checked, and the id is taken out before cmd is looked at, so that a refusal over cmd
 * still carries the id.
 */
#include "lib/request.h"

#include "base/json_input.h"

namespace vellamir {

namespace {

using Json = nlohmann::ordered_json;

// Moves the member `key` out of `object`, or null when there is none.
Json take(Json& object, const char* key) {
  // The moved member's key stays in the object, so take each key once.
  auto it = object.find(key);
  return it == object.end() ? Json(nullptr) : std::move(*it);
}

}  // namespace

Result<Request, RequestRefusal> read_request(std::string_view text) {
  json_input::ParseProblem problem{};
  auto parsed = json_input::parse(text, &problem);
  if (!parsed) {
    if (problem == json_input::ParseProblem::kTooDeep)
      return RequestRefusal{nullptr, "Malformed request: objects and arrays nest deeper than " +
                                         std::to_string(json_input::kMaxRequestDepth) + " levels."};
    return RequestRefusal{nullptr, "Malformed request: not valid JSON."};
  }
  const std::string kShape = "Malformed request: expected {\"id\", \"cmd\", \"args\"}.";
  if (!parsed->is_object()) return RequestRefusal{nullptr, kShape, true};
  Json id = take(*parsed, "id");
  // Marks of repeated keys are dropped from the id but stay in args, where later readers can see
  // them.
  json_input::strip_duplicate_marks(id);
  auto cmd = parsed->find("cmd");
  if (cmd == parsed->end() || !cmd->is_string()) return RequestRefusal{std::move(id), kShape, true};
  return Request{std::move(id), cmd->get<std::string>(), take(*parsed, "args")};
}

}  // namespace vellamir
