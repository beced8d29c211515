// The work on one target file: copy, update or verify one plan entry. A
// target file is never written in place: the content goes into a
// temporary file beside it (temp_names.h), which then replaces the target
// in one rename, so a crash, a cancel or a full disk never leaves a
// partial file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fsutil/folder.h"
#include "fsutil/metadata.h"
#include "fsutil/result.h"
#include "scan/stored_plan.h"
#include "sync/run_state.h"

namespace vellamir::sync {

// Files from this size on are copied in chunks, with progress and cancel
// checks between them; smaller ones in one system copy.
inline constexpr uint64_t kChunkedCopyThreshold = 8 * 1024 * 1024;
inline constexpr uint64_t kCopyChunk = 4 * 1024 * 1024;
// Verify compares in chunks of the file's size, clamped to this range.
inline constexpr uint64_t kMinCompareChunk = 4 * 1024;
inline constexpr uint64_t kMaxCompareChunk = 4 * 1024 * 1024;

// The bytes of one transfer accounted in `done_bytes`: never more than the
// planned size, and exactly the planned size once finished.
class FileProgress {
 public:
  FileProgress(RunState& state, uint64_t planned) : state_(state), planned_(planned) {}
  // `bytes_so_far` read or written in this file.
  void add(uint64_t bytes_so_far);
  // Tops the count up to the planned size (success or failure).
  void finish();
  uint64_t counted() const { return counted_; }

 private:
  RunState& state_;
  uint64_t planned_;
  uint64_t counted_ = 0;
};

// kTargetGone: the target's drive answered that it is gone (pulled out,
// its FUSE driver ended); the run stops as for a vanished target folder.
enum class OutcomeKind : uint8_t { kSuccess, kCancelled, kFailed, kDiskFull, kTargetGone };

struct FileOutcome {
  OutcomeKind kind = OutcomeKind::kSuccess;
  uint64_t bytes_written = 0;  // on success
  std::string message;         // on failure

  static FileOutcome success(uint64_t bytes) { return {OutcomeKind::kSuccess, bytes, {}}; }
  static FileOutcome cancelled() { return {OutcomeKind::kCancelled, 0, {}}; }
  // Disk full when `error` says storage or quota is exhausted.
  static FileOutcome failure(const std::string& what, const fs::OsError& error, bool may_be_disk_full);
  static FileOutcome failure(std::string message) { return {OutcomeKind::kFailed, 0, std::move(message)}; }
  // A failure of an operation on the target: also kTargetGone when the
  // drive is gone, and the refused name in words when the drive refused
  // `name` (a name or a relative path).
  static FileOutcome target_failure(const std::string& what, const fs::OsError& error, bool may_be_disk_full,
                                    std::string_view name = {});
};

// What one transfer worker remembers between its transfers: for each
// target folder, whether a file created there gets the asked-for mode less
// the umask (no default ACL), so the mode need not be set again.
class TransferWorker {
 public:
  bool umask_rules(std::string_view relative_folder, const fs::Folder& folder);

 private:
  std::unordered_map<std::string, bool> umask_rules_;
};

// Processes one transfer of the plan: guards, copy/update/verify, counters,
// the error under its source_path, and the stop reason on a full disk
// ("the target disk is full") or when the target folder has gone after a
// failure ("the target folder is no longer available"). Safe to call from
// several workers at once for distinct transfers.
void process_transfer(const scan::StoredPlan& plan, RunState& state, const scan::Transfer& transfer,
                      TransferWorker& worker);
void process_transfer(const scan::StoredPlan& plan, RunState& state, const scan::Transfer& transfer);

// Copies `source` (absolute path, links followed) to `name` in `folder`
// through its temporary name in the same folder: a leftover temporary is
// removed first; the copy carries the source's permission bits (never
// read-only) and last-write time, then replaces the target by rename. On
// any outcome but success the temporary file is gone and the target is as
// it was.
// `state` gives the cancel flag and what earlier copies learnt.
// `umask_rules`: files created in `folder` get the asked-for mode less the
// umask.
// `target_check`: the guard's look at the target itself (refusing a link
// there), left until something is found at the target's name: the rename
// then refuses to replace anything, and a refusal outranks any failure.
struct TargetCheck {
  const scan::StoredPlan& plan;
  RunState& state;
  std::string_view target_path;
  std::optional<std::string> run() const;
};
// `relative`: the target's path below the target folder; when the run
// keeps (state.keeper) and it is given, what the copy replaces is kept and
// the change journalled.
FileOutcome copy_via_temp(const std::string& source, const fs::Folder& folder, const std::string& name, RunState& state,
                          FileProgress& progress, bool umask_rules = false, const TargetCheck* target_check = nullptr,
                          std::string_view relative = {});

// Compares `source` with `name` in `folder` and copies only when they
// differ (or the source changed while read). On success `changed` tells
// which counter the outcome belongs to. `target_check`: the guard's look at
// the target, needed only when the verify's own look finds no plain entry.
FileOutcome verify_and_copy(const std::string& source, const fs::Folder& folder, const std::string& name,
                            RunState& state, FileProgress& progress, bool& changed, bool umask_rules = false,
                            const TargetCheck* target_check = nullptr, std::string_view relative = {});

// Sets the last-access and last-write times of `name` in `folder` (never
// through a link). On failure a read-only file is made writable (and stays
// so) and the change tried once more.
fs::Status set_modified_time(const fs::Folder& folder, const std::string& name, fs::FileTicks accessed,
                             fs::FileTicks modified);

// Makes sure `name` in `folder` keeps the last-write time `modified`: reads
// it back from the drive itself and, when the drive has not kept it (a
// FUSE driver that ignores the request, or resets the time on a rename),
// sets both times again. A time the drive still does not keep is a
// failure, never a silent success. `set_first`: set the times before the
// first look (otherwise they were set on the open file).
std::optional<FileOutcome> keep_modified_time(const fs::Folder& folder, const std::string& name, fs::FileTicks accessed,
                                              fs::FileTicks modified, bool set_first);

}  // namespace vellamir::sync
