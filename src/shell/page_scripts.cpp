#include "shell/page_scripts.h"

#include "scan/json_input.h"

namespace vellamir::shell {

std::variant<PageRequest, std::string> parse_page_request(std::string_view text) {
  auto parsed = json_input::parse(text);
  if (!parsed || !parsed->is_object()) return std::string("a request that is not a JSON object");
  auto id = parsed->find("id");
  if (id == parsed->end() || !id->is_number()) return std::string("a request without a numeric id");
  PageRequest request;
  request.id = nlohmann::ordered_json::parse(id->dump());
  auto cmd = parsed->find("cmd");
  request.cmd = (cmd != parsed->end() && cmd->is_string()) ? cmd->get<std::string>() : std::string();
  auto args = parsed->find("args");
  request.args = (args == parsed->end() || args->is_null()) ? nlohmann::ordered_json::object() : *args;
  return request;
}

std::string js_literal(const nlohmann::ordered_json& value) {
  std::string text = to_json_text(value);
  // U+2028 and U+2029 are valid in JSON strings but ended a JavaScript
  // string literal in older engines.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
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

std::string document_start_script(const std::optional<std::string>& theme_hint) {
  return "window.__VELLAMIR_TRANSPORT__ = \"webkit\";\n"
         "window.__VELLAMIR_THEME_HINT__ = " +
         js_literal(theme_hint ? nlohmann::ordered_json(*theme_hint) : nlohmann::ordered_json(nullptr)) + ";\n";
}

std::string resolve_script(const nlohmann::ordered_json& id, const CommandOutcome& outcome) {
  std::string value = outcome.ok ? js_literal(outcome.value) : js_literal(outcome.error);
  return "try { window.__vellamirResolve(" + js_literal(id) + ", " + (outcome.ok ? "true" : "false") + ", " +
         value + "); } catch (e) { console.error(e); }\n";
}

std::string event_script(const std::string& name, const nlohmann::ordered_json& payload) {
  return "try { if (window.__vellamirEvent) window.__vellamirEvent(" + js_literal(name) + ", " +
         js_literal(payload) + "); } catch (e) { console.error(e); }\n";
}

}  // namespace vellamir::shell
