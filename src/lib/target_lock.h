// One run at a time per target, across processes: the window, the
// command line and scheduled runs all take this lock for a sync, an undo or
// the clearing of kept runs before they change anything, and hold it until
// the run has ended.
//
// The lock is a file in the application-data folder ("locks/"), named by a
// hash of the target's comparison key (the folder resolved through links,
// lower-cased), not a file on the target: it then works for a target that
// does not exist yet, on a read-only or nearly full drive, and never adds a
// file to a target that a run leaves unchanged. It is a flock() lock, which
// the system drops when its process ends however it ends, so the file that
// stays behind never blocks a later run.
#pragma once

#include <string>

#include "base/result.h"
#include "fsutil/file_lock.h"
#include "lib/dispatcher.h"

namespace vellamir {

// The lock file for `target` inside `locks_folder`.
std::string target_lock_path(const std::string& locks_folder, const std::string& target);

// Takes the lock for `target` without waiting. Held elsewhere: a failure of
// kind kTargetBusyFailure saying so. A lock that cannot be made at all
// (no application-data folder) fails with the reason.
Result<fs::FileLock, CommandOutcome> lock_target(const std::string& target);

}  // namespace vellamir
