// Undo of a kept run: puts the target back as it was before the run, from
// the run's journal read backwards. Files the run created are moved aside,
// kept files moved back, letter-case renames reversed, folders the run made
// removed when empty, times set back. Nothing is destroyed: whatever is in
// the way (a file changed after the run, a file that appeared since) is
// moved into the undo's own run folder and listed. The undo is itself a
// kept run with its journal, so it can be undone. One thread: every step is
// a rename or a look.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/event_sink.h"
#include "sync/journal.h"
#include "sync/run_state.h"

namespace vellamir::sync {

enum class UndoStep : uint8_t {
  kRemoveFile,     // a file the run created: moved aside
  kRestoreFile,    // a kept file moved back (what the run replaced or deleted)
  kRestoreFolder,  // a kept folder moved back with all it held
  kRemoveFolder,   // a folder the run made, removed when empty
  kRenameBack,     // a letter-case rename reversed
  kSetTimes,       // times the run set, set back
};
std::string_view undo_step_name(UndoStep step);

struct UndoEntry {
  UndoStep step = UndoStep::kRestoreFile;
  std::string path;
  // What is at the path is not what the run left there: it is moved aside
  // (or, for a folder that holds new entries and a time, left as it is).
  bool changed_after_run = false;
};

struct UndoRequest {
  std::string target_root;
  std::string run_id;  // empty: the newest run that is not undone
};

// What undo of a run would do, or the message why it cannot.
struct UndoPreview {
  std::string message;  // set when undo cannot start: nothing else is
  std::string run_id;
  int64_t started_ms = 0;
  std::vector<UndoEntry> entries;  // in the order undo takes them
  std::vector<DamagedLine> damaged;
  bool complete = false;  // the run's journal has its end record
};
UndoPreview preview_undo(const UndoRequest& request);

struct UndoResult {
  std::string message;  // set when undo could not start: nothing was changed
  std::string run_id;   // the run undone
  std::string undo_run_id;
  std::vector<UndoEntry> done;
  std::vector<std::string> moved_aside;  // paths changed after the run, now in the undo's run folder
  std::vector<DamagedLine> damaged;
  std::vector<SyncError> errors;
  uint64_t duration_ms = 0;
};
// The `undo-progress` event: one at the start, then at most one a period
// while the undo runs, and a last one when it ends (stepsDone equals
// stepsTotal unless the undo was cancelled). A step is one journal record;
// `path` is the one being taken ("" in the last event).
inline constexpr const char* kUndoProgressEvent = "undo-progress";
struct UndoProgress {
  uint64_t op_id = 0;
  uint64_t steps_done = 0;
  uint64_t steps_total = 0;
  std::string path;
};
nlohmann::ordered_json to_json(const UndoProgress& progress);

struct UndoReporting {
  EventSink events;  // may be empty
  uint64_t op_id = 0;
  std::chrono::milliseconds period{100};
};

// Cancel is seen between steps: what is done stays done, and the undo's
// run has no end record, so undoing the same run again finishes the work.
UndoResult execute_undo(const UndoRequest& request, const std::atomic<bool>& cancel_flag,
                        const UndoReporting& reporting = {});

nlohmann::ordered_json to_json(const UndoPreview& preview);
nlohmann::ordered_json to_json(const UndoResult& result);

}  // namespace vellamir::sync
