// The two results of a scan: the StoredPlan the core keeps for the sync, and
// the PlanSummary returned to the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/comparison.h"
#include "scan/mass_deletion.h"
#include "scan/meta_check.h"
#include "scan/stored_plan.h"
#include "scan/sync_scope.h"

namespace vellamir::scan {

inline constexpr size_t kMaxSummaryWarnings = 1000;

struct SummaryEntry {
  std::string path;
  PlanAction action = PlanAction::kCopy;
  PlanReason reason = PlanReason::kNew;
  uint64_t size = 0;
  bool is_dir = false;
};

struct PlanSummary {
  uint64_t plan_id = 0;
  std::string source;  // as the command received it
  std::string target;
  SyncScope scope;  // normalised
  PlanCounters counters;
  uint64_t total_bytes = 0;
  std::vector<SummaryEntry> entries;
  bool entries_truncated = false;
  uint64_t total_entries = 0;
  std::vector<std::string> warnings;
  uint64_t scan_ms = 0;
  uint64_t scan_threads = 0;
  // Beyond the plan, after the fields above: checks that never change it.
  std::optional<MassDeletion> mass_deletion;
  std::optional<MetaCheckResult> meta_check;
  // The target files a sync of this plan keeps when keeping is on: those
  // it replaces or deletes, files inside deleted folders included.
  FileCounter keep_adds;
};

struct AssemblyInput {
  std::string source_text;  // as received
  std::string target_text;
  std::string source_root;  // resolved
  std::string target_root;
  SyncScope scope;  // normalised
  std::vector<std::string> source_warnings;
  std::vector<std::string> target_warnings;
};

struct AssembledPlan {
  StoredPlan plan;
  PlanSummary summary;  // without plan_id, scan_ms, scan_threads and meta_check
};

// Consumes the comparison output.
AssembledPlan assemble_plan(AssemblyInput input, ComparisonOutput comparison);

const char* action_word(PlanAction action);
const char* reason_word(PlanReason reason);

// The summary as the interface reads it, fields in their documented order.
nlohmann::ordered_json summary_to_json(const PlanSummary& summary);

}  // namespace vellamir::scan
