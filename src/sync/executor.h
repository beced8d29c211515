// The sync executor: carries out one stored plan against its target in a
// fixed order of phases (prepare the target folder, delete, fix letter
// case, create folders, transfer files on several threads), reports
// progress while it runs and returns one SyncResult. Per-entry failures are
// collected in the result; only a cancel, a full target disk, a vanished
// target folder or a target that cannot be prepared end a run early.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/event_sink.h"
#include "scan/stored_plan.h"
#include "sync/kept_runs.h"
#include "sync/progress_reporter.h"
#include "sync/sync_result.h"

namespace vellamir::sync {

struct SyncOptions {
  uint64_t op_id = 0;    // tags the progress events
  unsigned threads = 1;  // the resolved count; clamped again to 1..32
  EventSink events;      // receives `sync-progress`; may be empty
  SteadyClockFn clock = &std::chrono::steady_clock::now;
  std::chrono::milliseconds progress_period{100};
  // Keep what the run replaces or deletes in a run folder of the target,
  // with a journal undo works from. Kept runs beyond `keep_limits` are
  // pruned at the start of every run, keeping or not.
  bool keep = false;
  KeepLimits keep_limits;
};

// The run's worker count: the given count clamped to 1..32.
unsigned pool_size(unsigned threads);
// The count reported in progress and result: the pool size when the plan
// deletes anything, else no more threads than there are transfers; at
// least 1.
int32_t reported_threads(const scan::StoredPlan& plan, unsigned pool);

// Runs `plan`. `cancel_flag` is the running operation's flag. After the
// result is built (and before it is returned) `end_operation` is called
// once: the caller's operation guard ends there, so the next scan or sync
// may begin as soon as this run's result exists.
SyncResult execute_sync(scan::StoredPlan plan, const std::atomic<bool>& cancel_flag, const SyncOptions& options,
                        const std::function<void()>& end_operation);

}  // namespace vellamir::sync
