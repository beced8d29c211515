/*
 * Runs a scan and, when asked, the sync that follows it, and turns each way of ending into an exit
 * code and a MirrorReport. The scan's summary drives everything after it: it is printed, checked
 * for mass deletion, used for the confirmation, and its planId tells run_sync which plan to run.
 * Meanwhile a watcher thread polls the interrupt flag and cancels whichever operation is current.
 * The order matters: the checks and the prompt come before run_sync, so a refusal leaves the
 * target unchanged.
 */
#include "cli/mirror_command.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "cli/plan_report.h"
#include "cli/progress_line.h"
#include "lib/outside_runs.h"
#include "scan/sync_scope.h"

namespace vellamir::cli {

namespace {

// The two ids must differ from each other, because the watcher cancels an id only once, and from
// 0, which it reads as "no operation".
constexpr uint64_t kScanOpId = 1;
constexpr uint64_t kSyncOpId = 2;

// Turns the interrupt flag into cancel_operation for whichever operation
// runs (or is about to: the core remembers a cancel that comes early).
class CancelWatcher {
 public:
  CancelWatcher(Dispatcher& dispatcher, const std::atomic<bool>& interrupted, std::ostream& err)
      : dispatcher_(dispatcher), interrupted_(interrupted), err_(err), thread_([this] { run(); }) {}
  // Joins the thread, so the dispatcher, the flag and the stream passed in must outlive the
  // watcher.
  ~CancelWatcher() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // A request that came before the operation is passed on at once, so the
  // operation begins already cancelled.
  void set_operation(uint64_t op_id) {
    // Stored before the flag is read: an interrupt raised just after the read is still picked up
    // by the polling thread, which already sees the new id.
    operation_.store(op_id);
    if (op_id != 0 && interrupted_.load()) cancel(op_id);
  }

 private:
  void cancel(uint64_t op_id) {
    {
      // Both the calling thread and the watcher thread can get here for the same operation; the
      // first one records the id and the other returns, so the message and the request go out
      // once. The lock is released before the call that waits.
      std::lock_guard lock(cancel_mutex_);
      if (op_id == cancelled_) return;
      cancelled_ = op_id;
    }
    err_ << "\nCancelling\u2026 (press Ctrl-C again to quit at once)\n" << std::flush;
    dispatcher_.call_and_wait("cancel_operation", {{"opId", op_id}});
  }

  void run() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      // Nothing notifies wake_ when the flag is raised, so it is polled every 20 ms; the
      // notification only shortens the wait at destruction.
      wake_.wait_for(lock, std::chrono::milliseconds(20));
      uint64_t op = operation_.load();
      if (!interrupted_.load() || op == 0) continue;
      // Unlocked while cancel waits for its answer, so the destructor can set done_ meanwhile; the
      // loop tests done_ again before the next wait.
      lock.unlock();
      cancel(op);
      lock.lock();
    }
  }

  Dispatcher& dispatcher_;
  const std::atomic<bool>& interrupted_;
  std::ostream& err_;
  std::atomic<uint64_t> operation_{0};
  std::mutex cancel_mutex_;
  uint64_t cancelled_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  // Must stay the last member: members are initialised in this order, and the thread uses the
  // others as soon as it starts.
  std::thread thread_;
};

nlohmann::ordered_json scan_arguments(const MirrorOptions& o) {
  scan::SyncScope scope = scan::default_scope();
  // A given folder list replaces the default one instead of adding to it.
  if (o.folders) scope.folders = *o.folders;
  scope.include_root_files = o.include_root_files;
  nlohmann::ordered_json args;
  args["source"] = o.source;
  args["target"] = o.target;
  args["scope"] = scan::scope_to_json(scope);
  args["opId"] = kScanOpId;
  args["threads"] = o.threads ? nlohmann::ordered_json(*o.threads) : nlohmann::ordered_json(nullptr);
  return args;
}

bool read_yes(Console& console) {
  if (console.on_prompt) console.on_prompt(true);
  std::string answer;
  // End of input with nothing typed counts as no. The match is exact, so "y" confirms but " y" or
  // "yEs" does not.
  bool got = static_cast<bool>(std::getline(console.in, answer));
  if (console.on_prompt) console.on_prompt(false);
  if (!got) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

// Asks before anything is deleted. True to go on.
bool confirm_deletions(const MirrorOptions& options, const nlohmann::ordered_json& summary, Console& console) {
  PlanDeletions deletions = plan_deletions(summary);
  if (!deletions.any() || options.yes) return true;
  std::string what = describe_deletions(deletions);
  if (!console.input_is_terminal) {
    console.err << "Not syncing: the plan would delete " << what
                << " in the target, and there is no terminal to confirm that. Nothing was changed. "
                   "Run again with --yes to allow the deletions.\n";
    return false;
  }
  console.err << "The sync will delete " << what << " in the target. Continue? [y/N] " << std::flush;
  if (read_yes(console)) return true;
  console.err << "Nothing was changed.\n";
  return false;
}

}  // namespace

int run_mirror(const MirrorOptions& options, bool sync, Console& console, const DispatcherFactory& make_dispatcher,
               const std::atomic<bool>& interrupted, MirrorReport* report) {
  MirrorReport unused;
  // Gives the code below a report to write to even when the caller passed none.
  MirrorReport& told = report != nullptr ? *report : unused;
  auto tell = [&told](MirrorReport::Kind kind, std::string reason, std::string message) {
    told.kind = kind;
    told.reason = std::move(reason);
    told.message = std::move(message);
  };
  const bool live = console.error_is_terminal && !options.json;
  // Declared before the dispatcher, whose event callback refers to it, so it is destroyed after
  // it.
  LiveLine line(console.err, console.columns);
  auto dispatcher = make_dispatcher([&](const std::string& name, const nlohmann::ordered_json& payload) {
    if (!live) return;
    if (name == "scan-progress") line.show(scan_progress_line(payload, line.columns()));
    if (name == "sync-progress") line.show(sync_progress_line(payload, line.columns()));
  });
  CancelWatcher watcher(*dispatcher, interrupted, console.err);

  watcher.set_operation(kScanOpId);
  CommandOutcome scanned = dispatcher->call_and_wait("scan", scan_arguments(options));
  watcher.set_operation(0);
  line.clear();
  if (!scanned.ok) {
    if (scanned.cancelled()) {
      tell(MirrorReport::Kind::kCancelled, "", "");
      console.err << "Cancelled.\n";
      return kExitCancelled;
    }
    tell(MirrorReport::Kind::kFailed, kReasonScanFailed, scanned.error);
    console.err << scanned.error << "\n";
    return kExitFailed;
  }
  const nlohmann::ordered_json& summary = scanned.value;
  if (options.json)
    console.out << to_json_text(summary) << "\n";
  else
    print_plan(console.out, summary, options.list, sync && options.keep);
  console.out << std::flush;
  if (!sync) return kExitOk;

  // Even --yes does not cover this: the user must name it.
  if (auto verdict = describe_mass_deletion(summary); verdict && !options.allow_mass_delete) {
    tell(MirrorReport::Kind::kHeld, kReasonMassDeletion, *verdict);
    if (options.scheduled) {
      console.err << "Held: " << *verdict << " Nothing was changed. A scheduled sync never runs such a plan.\n";
      return kExitHeld;
    }
    console.err << "Not syncing: " << *verdict
                << " Nothing was changed. If this is really what you want, run again with --allow-mass-delete.\n";
    return kExitMassDeletion;
  }
  // Still asked after --allow-mass-delete; only --yes, or a plan without deletions, skips the
  // question.
  if (!confirm_deletions(options, summary, console)) {
    tell(MirrorReport::Kind::kCancelled, kReasonNotConfirmed, "The deletions were not confirmed.");
    return kExitNotConfirmed;
  }
  // No operation is set during the prompt, so the watcher sends nothing for an interrupt raised
  // then; it is caught here.
  if (interrupted.load()) {
    tell(MirrorReport::Kind::kCancelled, "", "");
    console.err << "Cancelled before the sync started. Nothing was changed.\n";
    return kExitCancelled;
  }

  nlohmann::ordered_json run_args;
  run_args["planId"] = summary.value("planId", uint64_t{0});
  run_args["opId"] = kSyncOpId;
  run_args["threads"] = options.threads ? nlohmann::ordered_json(*options.threads) : nlohmann::ordered_json(nullptr);
  run_args["keep"] = options.keep;
  // Left out when unset, whereas threads is sent as null.
  if (options.keep_runs) run_args["keepRuns"] = *options.keep_runs;
  if (options.keep_days) run_args["keepDays"] = *options.keep_days;
  if (!options.json) console.out << "\n" << std::flush;
  watcher.set_operation(kSyncOpId);
  CommandOutcome synced = dispatcher->call_and_wait("run_sync", run_args);
  watcher.set_operation(0);
  line.clear();
  if (!synced.ok) {
    console.err << synced.error << "\n";
    if (synced.kind == kTargetBusyFailure) {
      tell(MirrorReport::Kind::kSkipped, kTargetBusyFailure, synced.error);
      return kExitBusy;
    }
    tell(MirrorReport::Kind::kFailed, kReasonSyncFailed, synced.error);
    return kExitFailed;
  }
  // Kept before the outcome is judged, so a cancelled sync or one with errors still reports its
  // result.
  told.result = synced.value;
  if (options.json)
    console.out << to_json_text(synced.value) << "\n";
  else
    print_sync_report(console.out, synced.value);
  console.out << std::flush;
  // Tested before the error count: a cancelled sync with 3 errors exits with 130, not 1.
  if (synced.value.value("cancelled", false)) {
    tell(MirrorReport::Kind::kCancelled, "", "");
    return kExitCancelled;
  }
  // An answer without errorCount counts as one error, so it cannot pass for success.
  const uint64_t errors = synced.value.value("errorCount", uint64_t{1});
  if (errors == 0) {
    tell(MirrorReport::Kind::kSynced, "", "");
    return kExitOk;
  }
  tell(MirrorReport::Kind::kFailed, kReasonSyncErrors,
       errors == 1 ? std::string("1 item could not be synced.")
                   : std::to_string(errors) + " items could not be synced.");
  return kExitFailed;
}

}  // namespace vellamir::cli
