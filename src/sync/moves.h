// The plan's moves: a target file the source has at another place is
// renamed there, before any deletion or copy, so a folder moved and then
// partly changed is renamed first and updated after. Each move passes the
// guards of every write (scope, no link followed at either end, the
// destination's folders made, never over an existing entry). A move that
// cannot be made falls back to a copy of the source file and a deletion of
// the old place, both done by the later phases, with the reason reported.
// A folder whose every file moved is renamed in one step where the drive
// renames folders safely; else, or when that fails, its files move one by
// one.
#pragma once

#include <string>
#include <vector>

#include "fsutil/folder.h"
#include "fsutil/result.h"
#include "scan/stored_plan.h"
#include "sync/run_state.h"

namespace vellamir::sync {

// Runs the moves on the calling thread. A move that falls back adds its
// copy to `plan.transfers` and, unless a folder deletion takes the old
// place anyway, its deletion to `plan.file_deletes`. Returns the fallbacks:
// the destination path and why the rename was not made.
std::vector<SyncError> run_moves(scan::StoredPlan& plan, RunState& state);

// Whether the drive holding `target_root` renames a folder with what it
// holds: FAT through fusefat empties it, so FAT drives move entry by entry.
bool renames_folders_safely(const std::string& target_root);

// Moves the folder `from` to `to` (never over anything): one rename when
// `in_one_step`, else entry by entry as move_entry does.
fs::Status move_folder(const fs::Folder& from_folder, const std::string& from, const fs::Folder& to_folder,
                       const std::string& to, bool in_one_step);

}  // namespace vellamir::sync
