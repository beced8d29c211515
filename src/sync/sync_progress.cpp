/*
 * Turns one progress sample into the payload of its event. to_json relies on ordered_json keeping
 * fields in the order they are assigned, so moving a line changes the text that is sent.
 */
#include "sync/sync_progress.h"

#include <cmath>

namespace vellamir::sync {

namespace {

// JSON has no infinity or NaN, so such a value becomes null.
nlohmann::ordered_json number_or_null(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

}  // namespace

const char* phase_name(uint8_t phase) {
  switch (phase) {
    case kPhaseDeleting:
      return "deleting";
    case kPhaseCopying:
      return "copying";
    // Takes in 2, 3 and unknown values such as 9; the flush is told apart only by `flushing`.
    default:
      return "finalizing";
  }
}

nlohmann::ordered_json to_json(const SyncProgress& p) {
  nlohmann::ordered_json out;
  out["opId"] = p.op_id;
  out["phase"] = p.phase;
  out["doneBytes"] = p.done_bytes;
  out["totalBytes"] = p.total_bytes;
  out["doneFiles"] = p.done_files;
  out["totalFiles"] = p.total_files;
  out["bytesPerSec"] = number_or_null(p.bytes_per_sec);
  out["costPerSec"] = number_or_null(p.cost_per_sec);
  // Null in two cases: no estimate yet, or one that is not finite. An estimate of 0 stays a
  // number.
  out["etaSecs"] = p.eta_secs ? number_or_null(*p.eta_secs) : nlohmann::ordered_json(nullptr);
  out["elapsedMs"] = p.elapsed_ms;
  out["currentFile"] = p.current_file ? nlohmann::ordered_json(*p.current_file) : nlohmann::ordered_json(nullptr);
  out["errors"] = p.errors;
  out["deleteDone"] = p.delete_done;
  out["deleteTotal"] = p.delete_total;
  out["threads"] = p.threads;
  out["flushing"] = p.flushing;
  return out;
}

}  // namespace vellamir::sync
