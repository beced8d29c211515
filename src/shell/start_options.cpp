/*
 * Scans the words from left to right for the project option; when it is repeated, the last one
 * wins.
 */
#include "shell/start_options.h"

namespace vellamir::shell {

Result<StartOptions, std::string> parse_start_options(const std::vector<std::string>& args) {
  StartOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    std::optional<std::string> value;
    if (word == "--project") {
      if (i + 1 == args.size()) return std::string("--project needs a project's id");
      // Takes the next word whatever it looks like, and steps past it.
      value = args[++i];
    } else if (word.rfind("--project=", 0) == 0) {
      // The prefix --project= is 10 characters long.
      value = word.substr(10);
    } else {
      continue;
    }
    if (value->empty()) return std::string("--project needs a project's id");
    options.open_project = std::move(*value);
  }
  return options;
}

}  // namespace vellamir::shell
