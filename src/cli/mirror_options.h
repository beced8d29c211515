// The options of `vellamir-cli scan` and `vellamir-cli sync`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vellamir::cli {

struct MirrorOptions {
  std::string source;
  std::string target;
  // A project saved in the window, by id or name, instead of SOURCE TARGET.
  std::optional<std::string> project;
  bool scheduled = false;  // sync --project: unattended (never asks, holds a risky plan)
  // The scope's top-level folders; none given means the default scope.
  std::optional<std::vector<std::string>> folders;
  bool include_root_files = true;
  std::optional<int64_t> threads;  // none: automatic
  bool list = false;               // every plan entry with its reason
  bool json = false;               // machine-readable output
  bool yes = false;                // sync: delete without asking
  bool allow_mass_delete = false;  // sync: run a plan with a mass-deletion verdict
  bool keep = true;                // sync: keep what the run replaces or deletes
  // sync: how many kept runs, and of how many days, stay (none: the core's default)
  std::optional<uint32_t> keep_runs;
  std::optional<uint32_t> keep_days;
};

// Reads the words after the subcommand. `allow_yes` is set for sync (which
// alone takes --yes, --allow-mass-delete and --scheduled).
// Returns the options or a one-line message for a usage error.
Result<MirrorOptions, std::string> parse_mirror_options(const std::vector<std::string>& words, bool allow_yes);

}  // namespace vellamir::cli
