// How engines report progress: a named event with a JSON payload. The
// engines never know which window or transport receives it.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace vellamir {

// Delivery failures are the transport's business and never reach the
// engine.
using EventSink = std::function<void(const std::string& name, const nlohmann::ordered_json& payload)>;

}  // namespace vellamir
