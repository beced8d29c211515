// What the window is started with: `vellamir [--project ID]`. A project
// named there is the one the page opens on (a click on a scheduled run's
// notice starts the window so).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vellamir::shell {

struct StartOptions {
  std::optional<std::string> open_project;
};

// The arguments after the program's name, once GTK has taken its own.
// Words it does not know are left alone, as before.
Result<StartOptions, std::string> parse_start_options(const std::vector<std::string>& args);

}  // namespace vellamir::shell
