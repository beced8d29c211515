// The text the window exchanges with the page: requests the page posts to
// the "vellamir" message handler, and the scripts that answer it.
//
//   page -> shell  {"id": N, "cmd": NAME, "args": {...}}
//   shell -> page  window.__vellamirResolve(N, true, VALUE)
//                  window.__vellamirResolve(N, false, "message"[, "kind"])
//                  window.__vellamirEvent(NAME, PAYLOAD)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "lib/dispatcher.h"

namespace vellamir::shell {

struct PageRequest {
  nlohmann::ordered_json id;  // a number, echoed back as received
  std::string cmd;
  nlohmann::ordered_json args;  // {} when the page sent none
};

// The request, or why it cannot be answered at all (no usable id).
Result<PageRequest, std::string> parse_page_request(std::string_view text);

// Runs first in every page load: names the transport and hands over the
// stored theme hint so the first paint has the right theme, and the project
// the window was started on, when there is one.
std::string document_start_script(const std::optional<std::string>& theme_hint,
                                  const std::optional<std::string>& open_project = std::nullopt);

std::string resolve_script(const nlohmann::ordered_json& id, const CommandOutcome& outcome);
std::string event_script(const std::string& name, const nlohmann::ordered_json& payload);

// JSON text that is also safe as a JavaScript expression.
std::string js_literal(const nlohmann::ordered_json& value);

}  // namespace vellamir::shell
