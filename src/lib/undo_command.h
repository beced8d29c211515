// The commands of kept runs and undo: `list_runs`, `preview_undo`,
// `undo_run`, `kept_space` and `clear_kept_runs`, each with a `target`
// path; `preview_undo` and `undo_run` take an optional `runId`.
#pragma once

#include "lib/dispatcher.h"

namespace vellamir {

// A kind of failure the caller acts on: nothing is kept to undo.
inline constexpr const char* kNothingToUndoKind = "nothingToUndo";

void register_undo_commands(Dispatcher& dispatcher);

}  // namespace vellamir
