/*
 * Builds the report object of a finished run, nesting the errors and the move fallbacks as arrays
 * of path and message pairs. Both arrays are present even when empty.
 */
#include "sync/sync_result.h"

namespace vellamir::sync {

nlohmann::ordered_json to_json(const SyncResult& r) {
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  for (const SyncError& e : r.errors) {
    nlohmann::ordered_json entry;
    entry["path"] = e.path;
    entry["message"] = e.message;
    errors.push_back(std::move(entry));
  }
  nlohmann::ordered_json out;
  out["copied"] = r.copied;
  out["updated"] = r.updated;
  out["verifiedIdentical"] = r.verified_identical;
  out["verifiedChanged"] = r.verified_changed;
  out["deletedFiles"] = r.deleted_files;
  out["deletedDirs"] = r.deleted_dirs;
  out["bytesWritten"] = r.bytes_written;
  out["durationMs"] = r.duration_ms;
  out["cancelled"] = r.cancelled;
  out["errors"] = std::move(errors);
  // Sent beside the list because the list is capped: 1500 entry errors give 1000 listed and a
  // count of 1500.
  out["errorCount"] = r.error_count;
  out["threads"] = r.threads;
  // A default-constructed ordered_json is null, so a run that kept nothing sends null, not an
  // empty string.
  out["keptRun"] = r.kept_run.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.kept_run);
  out["moved"] = r.moved;
  nlohmann::ordered_json fallbacks = nlohmann::ordered_json::array();
  for (const SyncError& f : r.move_fallbacks) fallbacks.push_back({{"path", f.path}, {"message", f.message}});
  out["moveFallbacks"] = std::move(fallbacks);
  return out;
}

}  // namespace vellamir::sync
