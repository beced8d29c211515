// The `sync-progress` event: one sample of a running sync as the interface
// draws it (progress view, speed chart, batch estimate).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vellamir::sync {

inline constexpr const char* kSyncProgressEvent = "sync-progress";

// Every file operation weighs as much as this many bytes of work, so a run
// of many small files gets an honest estimate too. The interface uses the
// same constant (contracts/constants.json).
inline constexpr uint64_t kFileCost = 65536;

// The run's phase as the executor stores it: 0 deleting, 1 copying,
// anything else finalizing; 3 is the final flush, which the event reports
// as finalizing with `flushing` set.
inline constexpr uint8_t kPhaseDeleting = 0;
inline constexpr uint8_t kPhaseCopying = 1;
inline constexpr uint8_t kPhaseFinalizing = 2;
inline constexpr uint8_t kPhaseFlushing = 3;

// "deleting", "copying" or "finalizing".
const char* phase_name(uint8_t phase);

struct SyncProgress {
  uint64_t op_id = 0;
  std::string phase = "deleting";
  uint64_t done_bytes = 0;
  uint64_t total_bytes = 0;
  uint64_t done_files = 0;
  uint64_t total_files = 0;
  double bytes_per_sec = 0;
  double cost_per_sec = 0;
  std::optional<double> eta_secs;  // none: no estimate yet
  uint64_t elapsed_ms = 0;
  std::optional<std::string> current_file;
  uint64_t errors = 0;
  uint64_t delete_done = 0;
  uint64_t delete_total = 0;
  int32_t threads = 0;
  // The target's file system is being flushed: everything is written, and
  // the drive must stay until the result comes.
  bool flushing = false;
};

// The payload, fields in the interface's order; a number that is not
// finite is written as null.
nlohmann::ordered_json to_json(const SyncProgress& progress);

}  // namespace vellamir::sync
