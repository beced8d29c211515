// Keeping, for one run: the run's folder below the target's runs folder,
// its journal, and the moves that put what the run replaces or deletes
// into `files` at its relative path. A move is one rename on the target's
// own file system: no content is copied, so keeping costs about what
// deleting costs. Every change is journalled before it is made.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "fsutil/folder.h"
#include "fsutil/result.h"
#include "sync/journal.h"

namespace vellamir::sync {

class Keeper {
 public:
  struct Started {
    std::unique_ptr<Keeper> keeper;
    std::string message;  // why keeping cannot start, for the user
  };
  // Makes the run's folder (creating `.vellamir/runs` as needed) and its
  // journal, and writes the run record. `run_kind` is "sync" or "undo";
  // `undoes` names the run an undo works on.
  static Started start(const fs::Folder& target, const std::string& target_root, const std::string& run_kind,
                       const std::string& undoes, std::chrono::system_clock::time_point now);

  const std::string& run_id() const { return run_id_; }
  const fs::Folder& run_folder() const { return run_folder_; }
  const fs::Folder& runs_folder() const { return runs_folder_; }

  // Where a run keeps the entry at `relative`, relative to its folder.
  static std::string kept_location(std::string_view relative);

  // Writes one record; a failed write fails this and every later record.
  fs::Status record(const JournalRecord& record);
  // Journals `record` (its `path` set; `kept` is filled in here), then
  // moves `name` in `parent` to the kept location, making the folders on
  // the way. Returns the kept location, relative to the run folder.
  fs::Result<std::string> keep(const fs::Folder& parent, const std::string& name, JournalRecord record);
  // The open folder that holds a kept location.
  fs::Result<fs::Folder> open_kept_parent(std::string_view kept) const;
  // Writes the end record and closes the journal; the caller flushes the
  // target's file system with it.
  fs::Status finish();
  // Whether any change was journalled (the run record aside).
  bool changed_anything() const { return changes_.load() > 0; }
  // Removes the run's folder: for a run that changed nothing, which must
  // not push an older run out of the keep limit.
  fs::Status discard();

 private:
  Keeper() = default;
  std::string run_id_;
  fs::Folder runs_folder_;
  fs::Folder run_folder_;
  std::unique_ptr<JournalWriter> journal_;
  std::atomic<uint64_t> changes_{0};
};

// Moves `from` in `from_folder` to `to` in `to_folder` on one file system,
// never over anything. A file or link moves in one rename; a folder is made
// anew at `to`, what it holds moved into it the same way, and the emptied
// folder removed, because a driver may lose what a folder holds when it
// renames the folder (FAT through fusefat) and may reset a file's time when
// it renames the file (both set back here).
fs::Status move_entry(const fs::Folder& from_folder, const std::string& from, const fs::Folder& to_folder,
                      const std::string& to);

}  // namespace vellamir::sync
