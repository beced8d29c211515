/*
 * Turns the words after scan or sync into a MirrorOptions, or into a one-line message at the first
 * word it cannot accept. One pass sorts the words into options and folders; the checks on how they
 * combine come after it, so they hold whatever order the words were given in. Options that only
 * sync takes are tied to allow_yes, and without it they end up as unknown options.
 */
#include "cli/mirror_options.h"

#include <charconv>

#include "sync/kept_runs.h"

namespace vellamir::cli {

namespace {

// Empty parts between commas are kept: "A,,B" gives A, an empty name and B.
std::vector<std::string> split_folders(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // "--folders ''" asks for no folders at all (root files only).
  if (out.size() == 1 && out[0].empty()) out.clear();
  return out;
}

// Accepts the text only when all of it is a number: "8x" stops before the x, and a value too large
// for 64 bits is an error. A minus sign is read, so a caller that needs a range must check it, as
// the --keep options do.
std::optional<int64_t> parse_threads(const std::string& text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<MirrorOptions, std::string> parse_mirror_options(const std::vector<std::string>& words, bool allow_yes) {
  MirrorOptions options;
  std::vector<std::string> positional;
  bool only_positional = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A value may follow as the next word or after "=".
    auto value_of = [&](const std::string& name) -> std::optional<std::string> {
      // The = has to follow the name at once, so --threads=4 gives "4" and --threadsX=4 is no
      // match.
      if (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0)
        return word.substr(name.size() + 1);
      // Takes the next word whatever it looks like, and moves i past it so that the loop does not
      // read it again. "--threads --list" therefore gives the value --list, which then fails as a
      // number.
      if (word == name && i + 1 < words.size()) return words[++i];
      return std::nullopt;
    };
    auto is_option = [&](const std::string& name) {
      return word == name || word.compare(0, name.size() + 1, name + "=") == 0;
    };
    if (only_positional || word.empty() || word[0] != '-' || word == "-") {
      positional.push_back(word);
    } else if (word == "--") {
      only_positional = true;
    } else if (is_option("--folders")) {
      auto value = value_of("--folders");
      if (!value) return std::string("--folders needs a comma-separated list of folder names");
      // An empty list is still a set option, unlike no --folders at all, which leaves the default
      // scope.
      options.folders = split_folders(*value);
    } else if (word == "--no-root-files") {
      options.include_root_files = false;
    } else if (is_option("--threads")) {
      auto value = value_of("--threads");
      if (!value) return std::string("--threads needs a number");
      auto threads = parse_threads(*value);
      if (!threads) return "--threads needs a whole number, not '" + *value + "'";
      options.threads = threads;
    } else if (word == "--list") {
      options.list = true;
    } else if (word == "--json") {
      options.json = true;
    } else if (allow_yes && (word == "--yes" || word == "-y")) {
      options.yes = true;
    } else if (allow_yes && word == "--no-keep") {
      options.keep = false;
    } else if (allow_yes && (is_option("--keep-runs") || is_option("--keep-days"))) {
      const bool runs = is_option("--keep-runs");
      const std::string name = runs ? "--keep-runs" : "--keep-days";
      const uint32_t most = runs ? sync::kMaxKeepRuns : sync::kMaxKeepDays;
      const std::string wanted = name + " needs a whole number from 1 to " + std::to_string(most);
      auto value = value_of(name);
      if (!value) return wanted;
      auto number = parse_threads(*value);
      // The range is checked in 64 bits, so the cast to uint32_t below cannot change the value.
      if (!number || *number < 1 || *number > most) return wanted + ", not '" + *value + "'";
      (runs ? options.keep_runs : options.keep_days) = static_cast<uint32_t>(*number);
    } else if (allow_yes && word == "--allow-mass-delete") {
      options.allow_mass_delete = true;
    } else if (is_option("--project")) {
      auto value = value_of("--project");
      if (!value || value->empty()) return std::string("--project needs the name or id of a saved project");
      options.project = *value;
    } else if (allow_yes && word == "--scheduled") {
      options.scheduled = true;
    } else {
      return "unknown option '" + word + "'";
    }
  }
  if (options.project) {
    // The project brings its own folders and scope.
    if (!positional.empty()) return std::string("--project takes no SOURCE or TARGET folder");
    if (options.folders || !options.include_root_files)
      return std::string("--project uses the project's own scope; --folders and --no-root-files do not go with it");
    // A run nobody watches never deletes most of a target.
    if (options.scheduled && options.allow_mass_delete)
      return std::string("--scheduled never runs a plan with a mass deletion; --allow-mass-delete does not go with it");
    return options;
  }
  if (options.scheduled) return std::string("--scheduled needs --project");
  if (positional.size() != 2) return std::string("expected a SOURCE and a TARGET folder");
  options.source = positional[0];
  options.target = positional[1];
  return options;
}

}  // namespace vellamir::cli
