// What a target keeps for undo: `.vellamir/runs/<run id>/` at the target's
// root, one folder per run, holding the run's journal and, below `files`,
// every file and folder the run replaced or deleted at its relative path.
// `.vellamir` belongs to no scope: no scan lists it and no plan touches it.
// A `.vellamir` or `runs` that is a file or a link is refused, never
// followed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fsutil/folder.h"
#include "scan/sync_scope.h"
#include "sync/journal.h"

namespace vellamir::sync {

using scan::kKeepFolderName;
inline constexpr std::string_view kRunsFolderName = "runs";
inline constexpr std::string_view kKeptFilesFolderName = "files";

// How many runs a target keeps, and for how long (settings; the defaults
// here).
struct KeepLimits {
  uint32_t runs = 5;
  uint32_t days = 30;
};
inline constexpr uint32_t kMaxKeepRuns = 1000;
inline constexpr uint32_t kMaxKeepDays = 3650;

// "20261216T091000123Z-3fa9c1": the start time in UTC to the millisecond,
// then six random hexadecimal digits, so ids sort by time as text.
std::string new_run_id(std::chrono::system_clock::time_point start);
bool is_run_id(std::string_view id);
// The start time an id carries, in milliseconds since 1970 (UTC).
int64_t run_id_time_ms(std::string_view id);

// The runs folder of a target: opened, created with `create`, or missing.
struct RunsFolder {
  fs::Folder folder;     // valid when opened
  bool missing = false;  // nothing kept yet (only without `create`)
  std::string message;   // why it cannot be used, for the user
};
RunsFolder open_runs_folder(const fs::Folder& target, const std::string& target_root, bool create);

struct RunCounts {
  uint64_t files_created = 0;
  uint64_t files_replaced = 0;
  uint64_t files_deleted = 0;
  uint64_t folders_created = 0;
  uint64_t folders_deleted = 0;
  uint64_t case_renamed = 0;
  uint64_t times_set = 0;
  uint64_t files_moved = 0;
  uint64_t folders_moved = 0;
};

// One kept run as its folder and journal tell it.
struct KeptRun {
  std::string id;
  std::string kind;    // "sync" or "undo"; empty when the journal has no run record
  std::string undoes;  // for an undo: the run it worked on
  int64_t started_ms = 0;
  bool complete = false;  // the journal has its end record
  bool undone = false;    // a complete undo worked on it
  RunCounts counts;
  uint64_t kept_bytes = 0;  // measured: the bytes of every file below `files`
  uint64_t kept_files = 0;
  std::vector<DamagedLine> damaged;
  std::vector<std::string> unknown_kinds;  // record kinds this version does not know
  std::string problem;                     // the journal could not be read at all
};

RunCounts count_records(const std::vector<JournalRecord>& records);

struct KeptRunList {
  std::vector<KeptRun> runs;  // oldest first
  std::string message;        // the runs folder cannot be used; then `runs` is empty
};
// Every run kept in the target, read from disk.
KeptRunList list_kept_runs(const std::string& target_root);
// The runs in an open runs folder, oldest first; `measure` sums the kept
// bytes (a walk of every kept file), which pruning does not need.
std::vector<KeptRun> list_runs(const fs::Folder& runs_folder, bool measure = false);

// The run undo works on when none is named: the newest that is not undone.
// An undo that did not finish hands back the run it was undoing, so a
// second undo completes the first.
const KeptRun* default_undo_run(const KeptRunList& list);

// Removes kept runs so that at most `limits.runs` (less one when a new run
// is about to be kept) remain, none older than `limits.days` before `now`,
// and none that was undone. Returns the ids removed; a run that cannot be
// removed is left and named in `failures`.
struct PruneOutcome {
  std::vector<std::string> removed;
  std::vector<std::string> failures;
};
PruneOutcome prune_kept_runs(const fs::Folder& runs_folder, const std::vector<KeptRun>& runs, const KeepLimits& limits,
                             std::chrono::system_clock::time_point now, bool new_run_follows);
PruneOutcome prune_kept_runs(const std::string& target_root, const KeepLimits& limits,
                             std::chrono::system_clock::time_point now, bool new_run_follows);

// The bytes and runs kept in a target, measured on disk.
struct KeptSpace {
  uint64_t bytes = 0;
  uint64_t files = 0;
  uint64_t runs = 0;
  std::string message;  // the runs folder cannot be used
};
KeptSpace measure_kept_space(const std::string& target_root);

// Removes every kept run of the target; the message when that failed.
std::optional<std::string> clear_kept_runs(const std::string& target_root);

}  // namespace vellamir::sync
