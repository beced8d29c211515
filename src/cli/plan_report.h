// Readable text for a scan's plan summary and a sync's result, from the
// JSON records the core returns.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace vellamir::cli {

// What a plan will remove from the target: extra entries and whatever a
// file/folder type change replaces.
struct PlanDeletions {
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t replaced = 0;  // entries whose kind changes (file <-> folder)
  bool any() const { return files > 0 || folders > 0 || replaced > 0; }
};
PlanDeletions plan_deletions(const nlohmann::ordered_json& summary);

// Paths and scope, counts and sizes per action, warnings; with `list`
// every entry with its reason; with `keeping` (a sync that keeps what it
// replaces or deletes) what the run will keep.
void print_plan(std::ostream& out, const nlohmann::ordered_json& summary, bool list, bool keeping);

// The outcome line, the counters and the errors of a SyncResult.
void print_sync_report(std::ostream& out, const nlohmann::ordered_json& result);

// One line such as "Delete 3 files and 1 folder (with everything in it)".
std::string describe_deletions(const PlanDeletions& deletions);

// The summary's mass-deletion verdict in plain words, or nothing when it
// has none.
std::optional<std::string> describe_mass_deletion(const nlohmann::ordered_json& summary);

}  // namespace vellamir::cli
