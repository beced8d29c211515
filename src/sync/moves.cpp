/*
 * Carries out the plan's folder moves first and its file moves second; the file loop depends on
 * what the folder loop noted in `renamed` and `lost`. A file below a renamed folder is only
 * checked at its new place, while any other file gets a rename of its own. Both kinds of rename
 * keep one order: scope, folder chain, old parent, the entry itself, new parent, journal, rename.
 * A move that fails is turned into entries appended to the plan's transfers and deletions, so
 * those lists must be worked off after run_moves returns.
 */
#include "sync/moves.h"

#include <optional>
#include <string>
#include <unordered_set>

#include "fsutil/drive_kind.h"
#include "fsutil/file_ops.h"

#include "sync/journal.h"
#include "sync/keeper.h"
#include "sync/path_guards.h"
#include "sync/target_access.h"

namespace vellamir::sync {

namespace {

// Whether a folder deletion of the plan takes `path` with it.
bool inside_a_deleted_folder(const scan::StoredPlan& plan, const std::string& path) {
  for (const scan::FolderDelete& d : plan.folder_deletes) {
    // With "Assets/a" deleted, "Assets/a/x" matches, "Assets/ab" fails on the slash and "Assets/a"
    // itself fails on the length.
    if (path.size() > d.path.size() && path.compare(0, d.path.size(), d.path) == 0 && path[d.path.size()] == '/')
      return true;
  }
  return false;
}

// The rename, or why it was not made.
std::optional<std::string> try_move(const scan::StoredPlan& plan, RunState& state, const scan::FileMove& move) {
  if (!path_in_scope(plan, move.from) || !path_in_scope(plan, move.to)) return "Path is outside the sync scope";
  for (const std::string* path : {&move.from, &move.to}) {
    // For "Assets/a/x.png" this inspects the root and "Assets"; the folder "Assets/a" itself is
    // left to open_target_folder.
    if (auto refused = check_folder_chain(state.folder_cache, plan.target_root, parent_of(*path), false))
      return *refused;
  }
  OpenedFolder from = open_target_folder(state, parent_of(move.from), /*create=*/false);
  if (!from.ok()) return from.message("Cannot open the folder");
  const std::string from_name(name_of(move.from));
  auto meta = from.folder().child_metadata(from_name);
  if (!meta.ok()) return "Cannot read the file to move: " + meta.error().text();
  // Changed since the scan: the copy brings the source's version.
  if (!meta->is_file() || meta->size != move.size) return "The file changed since the scan";
  // Opened only after the old file has passed its checks, because this call may create folders: a
  // move refused above has created none.
  OpenedFolder to = open_target_folder(state, parent_of(move.to), /*create=*/true);
  if (!to.ok()) {
    if (const fs::OsError* error = to.os_error()) state.stop_if_target_gone(*error);
    return to.message("Cannot create folder");
  }
  const std::string to_name(name_of(move.to));
  if (state.keeper != nullptr) {
    // The record goes out before the rename, and a failed write gives the move up, so with a
    // keeper no file is renamed unrecorded. The reverse can happen: a record stays behind when the
    // rename after it fails.
    JournalRecord record;
    record.kind = RecordKind::kFileMoved;
    record.path = move.from;
    record.to = move.to;
    record.size = meta->size;
    record.modified = meta->modified;
    if (fs::Status written = state.keeper->record(record); !written.ok())
      return "Cannot write the run's journal: " + written.error().text();
  }
  fs::Status moved = move_entry(from.folder(), from_name, to.folder(), to_name);
  if (!moved.ok()) {
    state.stop_if_target_gone(moved.error());
    return "Cannot move within the target: " + moved.error().text();
  }
  return std::nullopt;
}

// The one of `folders` that `path` lies below, or null.
const std::string* folder_above(const std::unordered_set<std::string>& folders, const std::string& path) {
  if (folders.empty()) return nullptr;
  // Goes from the nearest folder upwards: "a/b/c.png" looks up "a/b", then "a". Stopping at slash
  // 0 matters, since `slash - 1` would wrap round and start the search from the end again.
  for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
    auto it = folders.find(path.substr(0, slash));
    if (it != folders.end()) return &*it;
  }
  return nullptr;
}

// A file that came along with its folder, as the scan saw it; else the
// transfer that brings the source's version.
std::optional<scan::Transfer> check_moved_file(RunState& state, const scan::FileMove& move) {
  OpenedFolder parent = open_target_folder(state, parent_of(move.to), /*create=*/false);
  // A parent that cannot be opened is treated like a missing file, so both end in a fresh copy.
  auto meta = parent.ok() ? parent.folder().child_metadata(std::string(name_of(move.to)))
                          : fs::Result<fs::Metadata>(fs::OsError::of(fs::OsError::Kind::kNotFound));
  if (meta.ok() && meta->is_file() && meta->size == move.size) return std::nullopt;
  // A file of another size is planned as an update; a missing file, or something that is not a
  // file, as a copy.
  const bool file_there = meta.ok() && meta->is_file();
  return scan::Transfer{move.to, move.to, move.size, file_there ? scan::PlanAction::kUpdate : scan::PlanAction::kCopy};
}

// Only an outcome with `renamed` false leaves the folder's files to be moved singly. Once it is
// true they are no longer at the old place, even if `message` reports a loss.
struct FolderMoveOutcome {
  bool renamed = false;
  std::string message;  // not renamed: why; renamed: what went wrong on the way
};

FolderMoveOutcome try_folder_move(const scan::StoredPlan& plan, RunState& state, const scan::FolderMove& move) {
  if (!path_in_scope(plan, move.from) || !path_in_scope(plan, move.to))
    return {false, "Path is outside the sync scope"};
  for (const std::string* path : {&move.from, &move.to}) {
    if (auto refused = check_folder_chain(state.folder_cache, plan.target_root, parent_of(*path), false))
      return {false, *refused};
  }
  OpenedFolder from = open_target_folder(state, parent_of(move.from), /*create=*/false);
  if (!from.ok()) return {false, from.message("Cannot open the folder")};
  const std::string from_name(name_of(move.from));
  auto meta = from.folder().child_metadata(from_name);
  if (!meta.ok() || !meta->is_folder()) return {false, "The folder changed since the scan"};
  // Counted while the folder is still under its old name, to compare with the count at the new
  // place after the rename.
  const size_t entries_before = entry_count(from.folder(), from_name);
  OpenedFolder to = open_target_folder(state, parent_of(move.to), /*create=*/true);
  if (!to.ok()) {
    if (const fs::OsError* error = to.os_error()) state.stop_if_target_gone(*error);
    return {false, to.message("Cannot create folder")};
  }
  const std::string to_name(name_of(move.to));
  // Tested ahead of the journal, so an occupied place leaves no record of a move that was not
  // tried.
  if (to.folder().child_metadata(to_name).ok()) return {false, "Something is at the folder's new place"};
  if (state.keeper != nullptr) {
    JournalRecord record;
    record.kind = RecordKind::kFolderMoved;
    record.path = move.from;
    record.to = move.to;
    if (fs::Status written = state.keeper->record(record); !written.ok())
      return {false, "Cannot write the run's journal: " + written.error().text()};
  }
  fs::Status moved = fs::rename_noreplace_between(from.folder(), from_name, to.folder(), to_name);
  if (!moved.ok()) {
    state.stop_if_target_gone(moved.error());
    return {false, "Cannot move within the target: " + moved.error().text()};
  }
  // A successful status is not enough here: if 5 entries went in and 0 are found afterwards, the
  // rename counts as done but with its contents lost.
  if (entry_count(to.folder(), to_name) < entries_before)
    return {true,
            "Cannot move the folder: the target drive lost what the folder held when it renamed it; the next "
            "sync copies it again"};
  return {true, {}};
}

}  // namespace

bool renames_folders_safely(const std::string& target_root) {
  return fs::drive_kind(target_root) != fs::DriveKind::kFat;
}

fs::Status move_folder(const fs::Folder& from_folder, const std::string& from, const fs::Folder& to_folder,
                       const std::string& to, bool in_one_step) {
  if (in_one_step) return fs::rename_noreplace_between(from_folder, from, to_folder, to);
  return move_entry(from_folder, from, to_folder, to);
}

std::vector<SyncError> run_moves(scan::StoredPlan& plan, RunState& state) {
  std::vector<SyncError> fallbacks;
  // Folders renamed whole: their files need no move of their own.
  std::unordered_set<std::string> renamed, lost;
  // The drive is queried only if the plan has folder moves at all.
  const bool in_one_step = !plan.folder_moves.empty() && renames_folders_safely(plan.target_root);
  for (const scan::FolderMove& move : plan.folder_moves) {
    if (state.should_stop()) break;
    state.set_current_file(move.to);
    FolderMoveOutcome outcome;
    // If the drive does not qualify, the default outcome, not renamed, takes the same way as a
    // failed rename.
    if (in_one_step) outcome = try_folder_move(plan, state, move);
    if (outcome.renamed) {
      renamed.insert(move.from);
      if (!outcome.message.empty()) {
        lost.insert(move.from);
        state.record_error(move.to, outcome.message);
      }
      continue;
    }
    // File by file; the folder they leave, with its emptied subfolders,
    // goes as the plan's deleted folders do.
    if (!inside_a_deleted_folder(plan, move.from)) {
      // This entry also affects the file loop below: once "Old" is listed, a failed move of
      // "Old/a.png" adds its copy but no deletion of its own.
      plan.folder_deletes.push_back(scan::FolderDelete{move.from, 0, 0, false});
      state.added_delete_units.fetch_add(1, std::memory_order_relaxed);
    }
  }
  for (const scan::FileMove& move : plan.moves) {
    if (state.should_stop()) break;
    if (const std::string* folder = folder_above(renamed, move.from)) {
      // The error for the whole folder is already recorded, so its files count as done but not as
      // moved, and no copy is planned for them in this run.
      if (lost.count(*folder) != 0) {
        state.done_files.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      // The file now becomes a transfer, so neither `moved` nor `done_files` is raised for it
      // here. No deletion is needed, as the old place went away with the folder's rename.
      if (auto again = check_moved_file(state, move)) {
        fallbacks.push_back(
            {move.to, "Copied again after its folder was moved from " + *folder + ": the file changed since the scan"});
        plan.transfers.push_back(*again);
        state.added_bytes.fetch_add(again->size, std::memory_order_relaxed);
      } else {
        state.moved.fetch_add(1, std::memory_order_relaxed);
        state.done_files.fetch_add(1, std::memory_order_relaxed);
      }
      continue;
    }
    state.set_current_file(move.to);
    std::optional<std::string> failed = try_move(plan, state, move);
    if (!failed) {
      state.moved.fetch_add(1, std::memory_order_relaxed);
      state.done_files.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    fallbacks.push_back({move.to, "Copied and deleted instead of moved from " + move.from + ": " + *failed});
    // Uses the size from the scan, and `added_bytes` grows by the same figure, so the extra work
    // and the planned transfer agree.
    plan.transfers.push_back(scan::Transfer{move.to, move.to, move.size, scan::PlanAction::kCopy});
    state.added_bytes.fetch_add(move.size, std::memory_order_relaxed);
    if (!inside_a_deleted_folder(plan, move.from)) {
      plan.file_deletes.push_back(scan::FileDelete{move.from, false});
      state.added_delete_units.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return fallbacks;
}

}  // namespace vellamir::sync
