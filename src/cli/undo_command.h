// `vellamir-cli runs TARGET` and `vellamir-cli undo TARGET [RUN]`: the kept
// runs of a target and undo of one, through the same dispatcher commands
// the window uses (list_runs, preview_undo, undo_run).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "cli/mirror_command.h"

namespace vellamir::cli {

// undo: nothing is kept that could be undone (or the named run is not
// kept); nothing changed.
inline constexpr int kExitNothingToUndo = 5;

int run_runs(const std::vector<std::string>& words, Console& console, const DispatcherFactory& make_dispatcher);
int run_undo(const std::vector<std::string>& words, Console& console, const DispatcherFactory& make_dispatcher,
             const std::atomic<bool>& interrupted);

}  // namespace vellamir::cli
