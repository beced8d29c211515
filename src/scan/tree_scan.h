// Reads one tree, the source or the target, within the sync scope. Runs on
// the scan's worker pool: each folder is listed by its own task and
// subfolders become further tasks in the same pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "scan/meta_check.h"
#include "scan/sync_scope.h"
#include "scan/tree_listing.h"

namespace vellamir::scan {

class ScanProgress;

struct TreeScanRequest {
  std::string root;                           // the resolved absolute path
  std::string label;                          // "source" or "target"
  const SyncScope* scope = nullptr;           // normalised
  const std::atomic<bool>* cancel = nullptr;  // the operation's cancel flag
  std::atomic<bool>* abort = nullptr;         // shared by the two tree scans
  std::atomic<uint64_t>* counter = nullptr;   // this tree's entry counter
  ScanProgress* progress = nullptr;           // told after each counted entry; may be null
  bool check_meta = false;                    // run the asset/.meta check on the folders below Assets
};

struct TreeScanOutcome {
  enum class Status { kListed, kFailed, kCancelled };
  Status status = Status::kListed;
  TreeListing listing;                        // when listed
  std::string message;                        // when failed
  std::optional<MetaCheckResult> meta_check;  // when listed, asked for and Assets was walked
};

// Must run inside the scan's worker pool (ScanPool::run). A fatal failure
// sets the abort flag so that the other tree stops too.
TreeScanOutcome scan_tree(const TreeScanRequest& request);

}  // namespace vellamir::scan
