/*
 * Turns the body of an update server's answer into a Release, or into a single failure that says
 * what is wrong. The body is parsed as JSON first, then its fields are read one after another
 * through small helpers for required and optional text. The first bad field ends the work, so a
 * caller gets either a fully filled Release or an error, never a partly filled one.
 */
#include "update/release_answer.h"

#include <nlohmann/json.hpp>

namespace vellamir::update {

namespace {

using json = nlohmann::json;

Failure invalid(const std::string& why) {
  return fail("Could not fetch a valid release JSON: " + why + ".", Failure::Kind::kInvalidAnswer);
}

// A text field that may be missing or null.
Result<std::optional<std::string>, Failure> optional_text(const json& answer, const char* name) {
  // A missing field and a null one give the same empty result. Empty text is different: it is kept
  // as a present value.
  auto it = answer.find(name);
  if (it == answer.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return invalid(std::string("\"") + name + "\" must be text or null");
  return std::optional<std::string>(it->get<std::string>());
}

// `label` names the field in messages ("\"url\"").
Result<std::string, Failure> required_text(const json& answer, const char* name, const std::string& label) {
  auto it = answer.find(name);
  if (it == answer.end() || it->is_null()) return invalid("the answer has no " + label);
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) return invalid(label + " must be non-empty text");
  return it->get<std::string>();
}

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

}  // namespace

Result<Release, Failure> parse_release_answer(std::string_view body) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // turns into a failure.
  json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded()) return invalid("the answer is not JSON");
  if (!answer.is_object()) return invalid("the answer is not a JSON object");

  Release release;
  auto version = required_text(answer, "version", quoted("version"));
  if (!version) return version.error();
  // The number is used for comparing, while the server's own text is kept beside it for messages
  // and display.
  auto number = parse_version(*version);
  if (!number) return invalid("\"" + *version + "\" is not a version number");
  release.version = *version;
  release.number = *number;

  auto notes = optional_text(answer, "notes");
  if (!notes) return notes.error();
  release.notes = *notes;
  auto date = optional_text(answer, "date");
  if (!date) return date.error();
  release.date = *date;

  auto url = required_text(answer, "url", quoted("url"));
  if (!url) return url.error();
  release.url = *url;

  auto size = answer.find("size");
  if (size == answer.end() || size->is_null()) return invalid("the answer has no \"size\"");
  // The type test comes first: -5, 10.5 and "10" are not unsigned numbers and are refused before
  // get() could convert them. The upper limit is inclusive, so 4294967296 passes and 4294967297
  // does not.
  if (!size->is_number_unsigned() || size->get<uint64_t>() == 0 || size->get<uint64_t>() > kMaxPackageSize)
    return invalid("\"size\" must be the package's size in bytes, from 1 to 4 GiB");
  release.size = size->get<uint64_t>();

  // Not named by its field: the interface reads any message with that word
  // as a failed signature check, which this is not.
  auto signature = required_text(answer, "signature", "Minisign text for the package");
  if (!signature) return signature.error();
  release.signature = *signature;
  return release;
}

}  // namespace vellamir::update
