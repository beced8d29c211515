// The scan of one project: checks the two folders and the scope, walks
// both trees at once on the scan's own worker pool, compares them and
// assembles the plan. The caller holds the operation guard and stores the
// plan.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "base/event_sink.h"
#include "base/result.h"
#include "scan/plan_summary.h"
#include "scan/scan_pool.h"
#include "scan/stored_plan.h"
#include "scan/sync_scope.h"

namespace vellamir::scan {

inline constexpr const char* kCancelledMessage = "Cancelled";

// Why a scan ended without a plan: the sentence for the user, and whether
// the cancel flag ended it (the sentence is then kCancelledMessage).
struct ScanFailure {
  std::string message;
  bool cancelled = false;

  static ScanFailure refusal(std::string message) { return {std::move(message), false}; }
  static ScanFailure cancellation() { return {kCancelledMessage, true}; }
};

struct ScanRequest {
  std::string source;  // as the user chose them, untrimmed
  std::string target;
  SyncScope scope;  // not yet validated
  uint64_t op_id = 0;
  unsigned threads = 1;              // the resolved count; clamped again to 1..32
  ScanPool::ThreadHook thread_hook;  // run on each worker thread (tests)
  bool check_meta = true;            // the asset/.meta check (off only to measure what it costs)
};

struct ScanResult {
  StoredPlan plan;
  PlanSummary summary;  // plan_id is left 0 for the plan store to fill in
};

struct ScanPaths {
  std::string source_root;  // resolved
  std::string target_root;
};

// The folder checks, in the order that decides which message the user
// sees: blank texts, a missing source, a source or target that is not a
// folder, a target at the root of the filesystem, and folders that are the
// same or inside each other (compared by their resolved, lower-cased paths).
Result<ScanPaths, std::string> check_scan_paths(const std::string& source, const std::string& target);

// The whole scan body. Fails with a message for the user, or as cancelled
// once `cancel` is seen while the trees are walked or compared.
Result<ScanResult, ScanFailure> run_scan(const ScanRequest& request, const std::atomic<bool>& cancel,
                                         const EventSink& events);

}  // namespace vellamir::scan
