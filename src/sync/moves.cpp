#include "sync/moves.h"

#include <optional>
#include <string>

#include "sync/journal.h"
#include "sync/keeper.h"
#include "sync/path_guards.h"
#include "sync/target_access.h"

namespace vellamir::sync {

namespace {

// Whether a folder deletion of the plan takes `path` with it.
bool inside_a_deleted_folder(const scan::StoredPlan& plan, const std::string& path) {
  for (const scan::FolderDelete& d : plan.folder_deletes) {
    if (path.size() > d.path.size() && path.compare(0, d.path.size(), d.path) == 0 && path[d.path.size()] == '/')
      return true;
  }
  return false;
}

// The rename, or why it was not made.
std::optional<std::string> try_move(const scan::StoredPlan& plan, RunState& state, const scan::FileMove& move) {
  if (!path_in_scope(plan, move.from) || !path_in_scope(plan, move.to)) return "Path is outside the sync scope";
  for (const std::string* path : {&move.from, &move.to}) {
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
  OpenedFolder to = open_target_folder(state, parent_of(move.to), /*create=*/true);
  if (!to.ok()) {
    if (const fs::OsError* error = to.os_error()) state.stop_if_target_gone(*error);
    return to.message("Cannot create folder");
  }
  const std::string to_name(name_of(move.to));
  if (state.keeper != nullptr) {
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

}  // namespace

std::vector<SyncError> run_moves(scan::StoredPlan& plan, RunState& state) {
  std::vector<SyncError> fallbacks;
  for (const scan::FileMove& move : plan.moves) {
    if (state.should_stop()) break;
    state.set_current_file(move.to);
    std::optional<std::string> failed = try_move(plan, state, move);
    if (!failed) {
      state.moved.fetch_add(1, std::memory_order_relaxed);
      state.done_files.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    fallbacks.push_back({move.to, "Copied and deleted instead of moved from " + move.from + ": " + *failed});
    plan.transfers.push_back(scan::Transfer{move.to, move.to, move.size, scan::PlanAction::kCopy});
    if (!inside_a_deleted_folder(plan, move.from)) plan.file_deletes.push_back(scan::FileDelete{move.from, false});
  }
  return fallbacks;
}

}  // namespace vellamir::sync
