#include "sync/executor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fsutil/atomic_write.h"
#include "fsutil/file_ops.h"
#include "scan/worker_threads.h"
#include "sync/deletion.h"
#include "sync/file_transfer.h"
#include "sync/keeper.h"
#include "sync/letter_case.h"
#include "sync/moves.h"
#include "sync/path_guards.h"
#include "sync/target_access.h"

namespace vellamir::sync {

namespace {

struct Totals {
  uint64_t bytes = 0;
  uint64_t files = 0;
  uint64_t delete_units = 0;
};

Totals totals_of(const scan::StoredPlan& plan) {
  Totals t;
  for (const auto& transfer : plan.transfers) t.bytes += transfer.size;
  t.files = plan.transfers.size() + plan.moves.size();
  for (const auto& d : plan.file_deletes) t.files += d.counts_as_update ? 1 : 0;
  for (const auto& c : plan.case_fixes) t.files += c.counts_as_update ? 1 : 0;
  t.delete_units = plan.file_deletes.size();
  for (const auto& d : plan.folder_deletes) t.delete_units += d.files + d.dirs + 1;
  return t;
}

ProgressCounters read_counters(const RunState& state) {
  ProgressCounters c;
  c.phase = static_cast<uint8_t>(state.phase.load(std::memory_order_relaxed));
  c.done_bytes = state.done_bytes.load(std::memory_order_relaxed);
  c.done_files = state.done_files.load(std::memory_order_relaxed);
  c.errors = state.error_count.load(std::memory_order_relaxed);
  c.delete_done = state.delete_done.load(std::memory_order_relaxed);
  c.added_bytes = state.added_bytes.load(std::memory_order_relaxed);
  c.added_delete = state.added_delete_units.load(std::memory_order_relaxed);
  c.current_file = state.current_file();
  return c;
}

// Makes sure the target folder exists and is a real folder. The path above
// the target is the user's choice, so links there are followed.
bool prepare_target(const scan::StoredPlan& plan, RunState& state) {
  // Through the platform layer, so the error code is read as the OS's own.
  const fs::Status made = fs::create_folders(plan.target_root, 0777);
  // A file or a link already at the target's path is not a folder that
  // could not be made: the check below names it for what it is.
  const bool something_there = !made && fs::symlink_metadata(plan.target_root).ok();
  if (!made && !something_there) {
    state.record_error("", "Cannot create the target folder: " + made.error().text());
    return false;
  }
  if (auto refused = check_folder_chain(state.folder_cache, plan.target_root, "", false)) {
    state.record_error("", *refused);
    return false;
  }
  if (!made) {
    state.record_error("", "Cannot create the target folder: " + made.error().text());
    return false;
  }
  return true;
}

// The folder's own name taken by a file (the check lets the last component
// be anything but a link) is a folder that cannot be made, as mkdir says.
std::string folder_not_made(const scan::StoredPlan& plan, const std::string& path, const OpenedFolder& made) {
  if (std::holds_alternative<FolderRefusal>(made.failure())) {
    auto there = fs::symlink_metadata(join_relative(plan.target_root, path));
    if (there.ok() && !there->is_folder() && !there->is_link()) {
      return "Cannot create folder: " + fs::OsError::of(fs::OsError::Kind::kAlreadyExists).text();
    }
  }
  return made.message("Cannot create folder");
}

void create_folders(const scan::StoredPlan& plan, RunState& state) {
  for (const std::string& path : plan.folders_to_create) {
    if (state.should_stop()) return;
    if (!path_in_scope(plan, path)) continue;
    if (auto refused = check_folder_chain(state.folder_cache, plan.target_root, path, true)) {
      state.record_error(path, *refused);
      continue;
    }
    // Made relative to the open target folder, one component at a time
    // without following links, so a folder swapped for a link since the
    // check above is refused rather than written through.
    OpenedFolder made = open_target_folder(state, path, /*create=*/true);
    if (!made.ok()) {
      state.record_error(path, folder_not_made(plan, path, made));
      if (const fs::OsError* error = made.os_error()) state.stop_if_target_gone(*error);
    }
  }
}

// Transfers are dealt out by one atomic index: each worker takes the next
// one in plan order (largest first) until none are left or the run stops.
uint64_t run_transfers(const scan::StoredPlan& plan, RunState& state, unsigned pool) {
  const uint64_t count = plan.transfers.size();
  std::atomic<uint64_t> next{0};
  unsigned workers = static_cast<unsigned>(std::min<uint64_t>(count, pool));
  auto work = [&] {
    TransferWorker worker;
    for (;;) {
      if (state.cancelled() || state.stopped()) return;
      uint64_t i = next.fetch_add(1);
      if (i >= count) return;
      process_transfer(plan, state, plan.transfers[i], worker);
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  try {
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "vellamir: cannot start a transfer worker thread: %s\n", e.what());
    std::abort();
  }
  for (auto& t : threads) t.join();
  return next.load();
}

struct PhasesRun {
  bool prepared = false;  // the target folder was prepared: there may be something to flush
  uint64_t taken = 0;     // transfers taken by the workers
  std::unique_ptr<Keeper> keeper;
  std::vector<SyncError> move_fallbacks;
};

bool plan_changes_anything(const scan::StoredPlan& plan) {
  return !plan.file_deletes.empty() || !plan.folder_deletes.empty() || !plan.case_fixes.empty() ||
         !plan.folders_to_create.empty() || !plan.transfers.empty() || !plan.moves.empty();
}

// Prunes the kept runs and, when keeping, starts this run's. A run that
// cannot keep changes nothing: every delete would lose data.
bool start_keeping(const scan::StoredPlan& plan, RunState& state, const SyncOptions& options, PhasesRun& run) {
  auto target = state.target_dir();
  if (!target.ok()) return true;  // the phases say why
  const bool changes = plan_changes_anything(plan);
  const auto now = std::chrono::system_clock::now();
  RunsFolder runs = open_runs_folder(**target, plan.target_root, false);
  if (runs.folder.valid()) {
    const PruneOutcome pruned =
        prune_kept_runs(runs.folder, list_runs(runs.folder), options.keep_limits, now, options.keep && changes);
    for (const std::string& failure : pruned.failures) state.record_error("", failure);
  }
  if (!options.keep || !changes) return true;
  Keeper::Started started = Keeper::start(**target, plan.target_root, "sync", "", now);
  if (!started.keeper) {
    state.record_error("", started.message);
    return false;
  }
  run.keeper = std::move(started.keeper);
  state.keeper = run.keeper.get();
  return true;
}

// The run's phases in order: prepare the target, move, delete, fix letter
// case, create folders, transfer.
PhasesRun run_phases(scan::StoredPlan& plan, RunState& state, unsigned pool, const SyncOptions& options) {
  PhasesRun run;
  if (!prepare_target(plan, state)) {
    state.phase = SyncPhase::kFinalizing;
    return run;
  }
  run.prepared = true;
  if (!start_keeping(plan, state, options, run)) {
    state.phase = SyncPhase::kFinalizing;
    return run;
  }
  run.move_fallbacks = run_moves(plan, state);
  if (state.should_stop()) return run;
  if (!plan.file_deletes.empty() || !plan.folder_deletes.empty()) {
    if (!run_delete_phase(plan, state, pool)) {
      state.phase = SyncPhase::kFinalizing;
      return run;
    }
    if (state.should_stop()) return run;
  }
  state.phase = SyncPhase::kCopying;

  FailedRenameSet failed_renames;
  for (const scan::CaseFix& fix : plan.case_fixes) {
    if (state.should_stop()) return run;
    fix_letter_case(plan, state, failed_renames, fix);
  }
  create_folders(plan, state);
  if (state.should_stop()) return run;

  run.taken = run_transfers(plan, state, pool);
  state.phase = SyncPhase::kFinalizing;
  state.folder_cache.clear();
  return run;
}

// Whether the run may have left anything in the target that a flush must
// make durable. A run that changed nothing (a no-op re-run, a cancel before
// the first file landed) skips the flush, which waits for every dirty page
// of the whole file system, not only ours.
bool may_have_changed_target(const scan::StoredPlan& plan, const RunState& state) {
  if (!plan.case_fixes.empty() || !plan.folders_to_create.empty()) return true;
  for (const std::atomic<uint64_t>* counter :
       {&state.copied, &state.updated, &state.verified_identical, &state.verified_changed, &state.deleted_files,
        &state.deleted_dirs, &state.bytes_written, &state.moved}) {
    if (counter->load() > 0) return true;
  }
  return false;
}

uint64_t whole_ms_since(SteadyTime start, SteadyTime now) {
  if (now <= start) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

}  // namespace

unsigned pool_size(unsigned threads) { return scan::clamp_worker_threads(threads); }

int32_t reported_threads(const scan::StoredPlan& plan, unsigned pool) {
  uint64_t count = pool;
  if (plan.file_deletes.empty() && plan.folder_deletes.empty()) count = std::min<uint64_t>(pool, plan.transfers.size());
  return static_cast<int32_t>(std::max<uint64_t>(count, 1));
}

SyncResult execute_sync(scan::StoredPlan plan, const std::atomic<bool>& cancel_flag, const SyncOptions& options,
                        const std::function<void()>& end_operation) {
  const SteadyTime start = options.clock();
  const unsigned pool = pool_size(options.threads);
  const int32_t threads = reported_threads(plan, pool);
  const Totals totals = totals_of(plan);

  RunState state(cancel_flag, plan.target_root);
  ProgressTotals progress_totals{options.op_id, totals.bytes, totals.files, totals.delete_units, threads};
  ProgressReporter reporter(
      options.events, progress_totals, start, [&state] { return read_counters(state); }, options.clock,
      options.progress_period);
  reporter.start();

  PhasesRun run = run_phases(plan, state, pool, options);
  // A stop in any phase (a drive pulled out during the deletions, say)
  // leaves every transfer not taken unprocessed.
  const std::optional<std::string> stopped = state.stop_reason();
  if (stopped) {
    const uint64_t count = plan.transfers.size();
    const uint64_t not_processed = count > run.taken ? count - run.taken : 0;
    state.record_error_unlimited(
        "", "Sync stopped: " + *stopped + " (" + std::to_string(not_processed) + " files not processed)");
  }
  // A reported success must survive a power cut right after it: the
  // renamed files are only durable once their file system is flushed.
  // A target folder that has vanished has nothing left to flush; the run
  // already says so.
  std::string kept_run;
  if (run.keeper) {
    state.keeper = nullptr;
    kept_run = run.keeper->run_id();
    if (!run.keeper->changed_anything()) {
      (void)run.keeper->discard();
      kept_run.clear();
    } else if (fs::Status finished = run.keeper->finish(); !finished.ok() && stopped != kStopTargetGone) {
      state.record_error_unlimited("", "Cannot finish the run's journal: " + finished.error().text());
    }
  }
  if (run.prepared && stopped != kStopTargetGone && may_have_changed_target(plan, state)) {
    state.phase = SyncPhase::kFlushing;  // the progress events say so while it lasts
    fs::Status flushed = fs::flush_file_system(plan.target_root);
    state.phase = SyncPhase::kFinalizing;
    if (!flushed.ok() && !flushed.error().is_not_found())
      state.record_error_unlimited("", "Cannot flush the written files to the target disk: " + flushed.error().text());
  }

  reporter.stop();
  SyncResult result;
  result.duration_ms = whole_ms_since(start, options.clock());
  result.cancelled = cancel_flag.load();
  result.copied = state.copied.load();
  result.updated = state.updated.load();
  result.verified_identical = state.verified_identical.load();
  result.verified_changed = state.verified_changed.load();
  result.deleted_files = state.deleted_files.load();
  result.deleted_dirs = state.deleted_dirs.load();
  result.bytes_written = state.bytes_written.load();
  result.errors = state.errors();
  result.error_count = state.error_count.load();
  result.threads = threads;
  result.kept_run = kept_run;
  result.moved = state.moved.load();
  result.move_fallbacks = std::move(run.move_fallbacks);
  if (end_operation) end_operation();
  return result;
}

}  // namespace vellamir::sync
