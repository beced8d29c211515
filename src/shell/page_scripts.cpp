/*
 * Turns the page's JSON text into a PageRequest and builds the scripts that carry answers and
 * events back. parse_page_request lets read_request do the reading and adds the rule that an id
 * must be a number; resolve_script later writes that id into its call. Values placed in a script
 * go through js_literal, so quotes in the data cannot end a literal early.
 */
#include "shell/page_scripts.h"

#include "lib/request.h"

namespace vellamir::shell {

Result<PageRequest, std::string> parse_page_request(std::string_view text) {
  auto read = read_request(text);
  PageRequest request;
  if (!read) {
    // A request with an id but no command name is answered as a call of
    // the empty name, which the page may not call.
    if (!read.error().id.is_number()) return read.error().message;
    request.id = std::move(read.error().id);
    request.args = nlohmann::ordered_json::object();
    return request;
  }
  auto& parsed = read.value();
  if (!parsed.id.is_number()) return std::string("a request without a numeric id");
  request.id = std::move(parsed.id);
  request.cmd = std::move(parsed.cmd);
  // Null args become {}, so commands see an object; other values are passed on unchanged.
  request.args = parsed.args.is_null() ? nlohmann::ordered_json::object() : std::move(parsed.args);
  return request;
}

std::string js_literal(const nlohmann::ordered_json& value) {
  std::string text = to_json_text(value);
  // U+2028 and U+2029 are valid in JSON strings but ended a JavaScript
  // string literal in older engines.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 the two characters are E2 80 A8 and E2 80 A9. The test of i + 2 keeps a sequence
    // cut off at the end from being read past the text.
    if (static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string document_start_script(const std::optional<std::string>& theme_hint,
                                  const std::optional<std::string>& open_project) {
  std::string script =
      "window.__VELLAMIR_TRANSPORT__ = \"webkit\";\n"
      "window.__VELLAMIR_THEME_HINT__ = " +
      js_literal(theme_hint ? nlohmann::ordered_json(*theme_hint) : nlohmann::ordered_json(nullptr)) + ";\n";
  if (open_project) script += "window.__VELLAMIR_OPEN_PROJECT__ = " + js_literal(*open_project) + ";\n";
  return script;
}

std::string resolve_script(const nlohmann::ordered_json& id, const CommandOutcome& outcome) {
  std::string value = outcome.ok ? js_literal(outcome.value) : js_literal(outcome.error);
  if (!outcome.ok && !outcome.kind.empty()) value += ", " + js_literal(outcome.kind);
  // PageChannel::drain() joins many of these into one script, so each needs its own try: an
  // exception in one would otherwise keep those behind it from running.
  return "try { window.__vellamirResolve(" + js_literal(id) + ", " + (outcome.ok ? "true" : "false") + ", " + value +
         "); } catch (e) { console.error(e); }\n";
}

// An event that arrives before the page has defined its handler is dropped silently.
std::string event_script(const std::string& name, const nlohmann::ordered_json& payload) {
  return "try { if (window.__vellamirEvent) window.__vellamirEvent(" + js_literal(name) + ", " + js_literal(payload) +
         "); } catch (e) { console.error(e); }\n";
}

}  // namespace vellamir::shell
