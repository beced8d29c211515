// One request as every transport receives it:
//   {"id": ANY, "cmd": NAME, "args": {...}}
// The window's page, the test bridge and `vellamir-cli rpc` read requests
// here, so hostile text meets one reader: exactly one JSON object, nesting
// bounded (json_input::kMaxRequestDepth), nothing after it (a NUL byte
// included). Values are moved out of the parsed text, never copied.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace vellamir {

struct Request {
  nlohmann::ordered_json id;  // null when missing; repeated keys resolved
  std::string cmd;
  nlohmann::ordered_json args;  // as sent; null when missing
};

// Why a text is no request, with the id when one could be read.
struct RequestRefusal {
  nlohmann::ordered_json id;
  std::string message;
  bool is_json = false;  // the text was JSON, but no request
};

Result<Request, RequestRefusal> read_request(std::string_view text);

}  // namespace vellamir
