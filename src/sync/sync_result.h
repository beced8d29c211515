// The outcome of one sync run as the interface shows it in the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync/run_state.h"

namespace vellamir::sync {

struct SyncResult {
  uint64_t copied = 0;              // copies finished without error
  uint64_t updated = 0;             // updates, plus deletes and renames that count as updates
  uint64_t verified_identical = 0;  // verified, content equal: nothing written
  uint64_t verified_changed = 0;    // verified, content differed: copied
  uint64_t deleted_files = 0;
  uint64_t deleted_dirs = 0;
  uint64_t bytes_written = 0;
  uint64_t duration_ms = 0;
  bool cancelled = false;
  std::vector<SyncError> errors;  // at most 1000 entry errors plus run-level ones
  uint64_t error_count = 0;       // every error, listed or not
  int32_t threads = 1;
  std::string kept_run;  // the run folder that keeps what this run replaced or deleted; empty when none
  uint64_t moved = 0;    // files renamed within the target
  // Moves that were copied and deleted instead: the destination and why.
  std::vector<SyncError> move_fallbacks;
};

// The result object, fields in the interface's order.
nlohmann::ordered_json to_json(const SyncResult& result);

}  // namespace vellamir::sync
