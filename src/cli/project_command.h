// `vellamir-cli scan|sync --project NAME_OR_ID [--scheduled]`: runs a
// project saved in the window with its own folders, scope, threads and
// keeping, read once at the start from the window's settings file (never
// written). A sync records its outcome for the window (lib/outside_runs.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "cli/mirror_command.h"

namespace vellamir::cli {

// `options.project` names the project. `now_ms` tells the time of the
// record.
int run_project(const MirrorOptions& options, bool sync, Console& console, const DispatcherFactory& make_dispatcher,
                const std::atomic<bool>& interrupted, const std::function<uint64_t()>& now_ms);

}  // namespace vellamir::cli
