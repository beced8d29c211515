// The plan's moves: a target file the source has at another place is
// renamed there, before any deletion or copy, so a folder moved and then
// partly changed is renamed first and updated after. Each move passes the
// guards of every write (scope, no link followed at either end, the
// destination's folders made, never over an existing entry). A move that
// cannot be made falls back to a copy of the source file and a deletion of
// the old place, both done by the later phases, with the reason reported.
#pragma once

#include <vector>

#include "scan/stored_plan.h"
#include "sync/run_state.h"

namespace vellamir::sync {

// Runs the moves on the calling thread. A move that falls back adds its
// copy to `plan.transfers` and, unless a folder deletion takes the old
// place anyway, its deletion to `plan.file_deletes`. Returns the fallbacks:
// the destination path and why the rename was not made.
std::vector<SyncError> run_moves(scan::StoredPlan& plan, RunState& state);

}  // namespace vellamir::sync
