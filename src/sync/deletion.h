// The delete phase: removes what the plan says no longer belongs in the
// target, files first, then whole folders from the inside out, on a pool of
// exactly the run's thread count. Links met on the way are removed as links
// and never followed. Failures are recorded per entry; the phase goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <oneapi/tbb/task_arena.h>

#include "fsutil/folder.h"
#include "fsutil/metadata.h"
#include "fsutil/result.h"
#include "scan/stored_plan.h"
#include "sync/run_state.h"

namespace vellamir::sync {

// A work-stealing pool of exactly `threads` threads (the calling thread
// takes one of the slots while it waits on the pool).
class DeletionPool {
 public:
  // Starts the pool, or returns the reason it could not be started.
  static std::unique_ptr<DeletionPool> start(unsigned threads, std::string& error);
  ~DeletionPool();
  DeletionPool(const DeletionPool&) = delete;
  DeletionPool& operator=(const DeletionPool&) = delete;

  unsigned threads() const { return threads_; }
  tbb::task_arena& arena() { return *arena_; }

 private:
  struct Limit;
  DeletionPool(unsigned threads);
  unsigned threads_;
  std::unique_ptr<Limit> limit_;
  std::unique_ptr<tbb::task_arena> arena_;
};

// The whole delete phase for a plan with deletes: starts the pool (on
// failure records "Cannot start the worker threads: {error}" with an empty
// path and returns false), runs every file delete, then every folder
// delete, each waited for, and shuts the pool down. Returns true when the
// pool ran, whatever the entries' outcomes.
bool run_delete_phase(const scan::StoredPlan& plan, RunState& state, unsigned pool_size);

// Every file delete of the plan, spread over the pool; returns when all are
// done, skipped (cancel or stop) or failed.
void delete_files(const scan::StoredPlan& plan, RunState& state, DeletionPool& pool);
// Every folder delete of the plan with all it holds, likewise.
void delete_folders(const scan::StoredPlan& plan, RunState& state, DeletionPool& pool);

// Removes the file (or link) `name` in `folder`. Not-found is success. On
// another failure a read-only entry is made writable and the delete tried
// once more; the first error is returned when the entry cannot be inspected
// or made writable, the second when the retry fails.
fs::Status remove_file_retrying(const fs::Folder& folder, const std::string& name);
// The same for the empty folder `name` in `folder`.
fs::Status remove_folder_retrying(const fs::Folder& folder, const std::string& name);

}  // namespace vellamir::sync
