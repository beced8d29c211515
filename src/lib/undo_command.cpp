/*
 * Puts the kept runs of a target behind dispatcher commands that list, preview, undo, measure and
 * clear them. A handler reads its arguments first and answers at once if they are bad; otherwise
 * it returns a closure that does the file work. The two commands that change the target also begin
 * an operation and then take the target's lock before they return the closure, which gives both
 * back when the work ends.
 */
#include "lib/undo_command.h"

#include <memory>

#include "lib/command_args.h"
#include "lib/target_lock.h"
#include "sync/kept_runs.h"
#include "sync/undo.h"

namespace vellamir {

namespace {

nlohmann::ordered_json run_json(const sync::KeptRun& run) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the
  // fields in the output.
  nlohmann::ordered_json j;
  j["id"] = run.id;
  j["kind"] = run.kind;
  // Empty text goes out as null, here and for `problem`, so the field is present either way.
  j["undoes"] = run.undoes.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(run.undoes);
  j["startedMs"] = run.started_ms;
  j["complete"] = run.complete;
  j["undone"] = run.undone;
  j["filesCreated"] = run.counts.files_created;
  j["filesReplaced"] = run.counts.files_replaced;
  j["filesDeleted"] = run.counts.files_deleted;
  j["foldersCreated"] = run.counts.folders_created;
  j["foldersDeleted"] = run.counts.folders_deleted;
  j["caseRenamed"] = run.counts.case_renamed;
  j["timesSet"] = run.counts.times_set;
  j["keptBytes"] = run.kept_bytes;
  j["keptFiles"] = run.kept_files;
  // Made an array explicitly: a run without damaged lines then gives [] and not null.
  nlohmann::ordered_json damaged = nlohmann::ordered_json::array();
  for (const sync::DamagedLine& d : run.damaged) damaged.push_back({{"line", d.line}, {"reason", d.reason}});
  j["damagedLines"] = std::move(damaged);
  j["unknownKinds"] = run.unknown_kinds;
  j["problem"] = run.problem.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(run.problem);
  j["filesMoved"] = run.counts.files_moved;
  j["foldersMoved"] = run.counts.folders_moved;
  return j;
}

// Every run kept in the target, oldest first, measured on disk.
Prepared list_runs_command(const nlohmann::ordered_json& args, const CommandContext&) {
  ArgumentReader reader("list_runs", args);
  std::string target = reader.path("target");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  // The closure runs after this function has returned, so it needs its own copy of `target`.
  return Prepared::later([target] {
    sync::KeptRunList list = sync::list_kept_runs(target);
    if (!list.message.empty()) return CommandOutcome::failure(list.message);
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    for (const sync::KeptRun& run : list.runs) runs.push_back(run_json(run));
    const sync::KeptRun* next = sync::default_undo_run(list);
    nlohmann::ordered_json out;
    out["runs"] = std::move(runs);
    // Names the run that default_undo_run picks from the list, or null when it picks none.
    out["undoable"] = next == nullptr ? nlohmann::ordered_json() : nlohmann::ordered_json(next->id);
    return CommandOutcome::success(std::move(out));
  });
}

// Reads both arguments without stopping at a bad one; the caller must check reader.ok() before it
// uses the request.
sync::UndoRequest read_undo_request(ArgumentReader& reader) {
  sync::UndoRequest request;
  request.target_root = reader.path("target");
  // Without a runId the choice of run is left to the undo code.
  request.run_id = reader.optional_string("runId").value_or("");
  return request;
}

// rfind from position 0 can match only at the start, so this is a prefix test. It ties the kind of
// the failure to the wording of the message: if those first words change, callers no longer get
// kNothingToUndoKind.
bool nothing_kept(const std::string& message) { return message.rfind("Nothing to undo", 0) == 0; }

CommandOutcome refused(const std::string& message) {
  return CommandOutcome::failure(message, nothing_kept(message) ? kNothingToUndoKind : "");
}

// Takes neither an operation nor the target's lock, so what it shows can have changed by the time
// undo_run is called.
Prepared preview_undo_command(const nlohmann::ordered_json& args, const CommandContext&) {
  ArgumentReader reader("preview_undo", args);
  sync::UndoRequest request = read_undo_request(reader);
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  return Prepared::later([request] {
    sync::UndoPreview preview = sync::preview_undo(request);
    if (!preview.message.empty()) return refused(preview.message);
    return CommandOutcome::success(sync::to_json(preview));
  });
}

// An undo changes the target as a sync does: it holds the same guard.
Prepared undo_run_command(const nlohmann::ordered_json& args, const CommandContext& ctx) {
  ArgumentReader reader("undo_run", args);
  sync::UndoRequest request = read_undo_request(reader);
  uint64_t op_id = reader.unsigned_integer("opId");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  // Comes before the lock, so an operation that is refused never touches the target.
  auto begun = ctx.state->begin_operation(op_id);
  if (!begun) return Prepared::now(CommandOutcome::failure(begun.error()));
  // Copies of the closure share one guard through the pointer, and the lambda, which is not
  // mutable, can still release it.
  auto guard = std::make_shared<OperationGuard>(std::move(begun).value());
  // Locked here and not in the closure, so a target that cannot be locked is answered before any
  // undo work is queued.
  auto locked = lock_target(request.target_root);
  if (!locked) {
    // The operation has already begun, so this early return has to end it too.
    guard->release();
    return Prepared::now(locked.error());
  }
  auto lock = std::make_shared<fs::FileLock>(std::move(locked).value());
  sync::UndoReporting reporting;
  reporting.events = ctx.events;
  // Progress events carry this id, which lets the receiver match them to the call.
  reporting.op_id = op_id;
  return Prepared::later([guard, lock, request, reporting] {
    // The cancel flag belongs to the guard's state, so the guard must stay held until execute_undo
    // returns.
    sync::UndoResult result = sync::execute_undo(request, guard->state().cancel_flag(), reporting);
    // Released in the reverse order of taking: once the operation counts as ended, the target is
    // already unlocked.
    lock->release();
    guard->release();
    // A message means the undo as a whole was refused. Errors of single steps, and a cancel part
    // way, are listed in the result and still go out as a success.
    if (!result.message.empty()) return refused(result.message);
    return CommandOutcome::success(sync::to_json(result));
  });
}

Prepared kept_space_command(const nlohmann::ordered_json& args, const CommandContext&) {
  ArgumentReader reader("kept_space", args);
  std::string target = reader.path("target");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  return Prepared::later([target] {
    sync::KeptSpace space = sync::measure_kept_space(target);
    if (!space.message.empty()) return CommandOutcome::failure(space.message);
    nlohmann::ordered_json out;
    out["bytes"] = space.bytes;
    out["files"] = space.files;
    out["runs"] = space.runs;
    return CommandOutcome::success(std::move(out));
  });
}

Prepared clear_kept_runs_command(const nlohmann::ordered_json& args, const CommandContext& ctx) {
  ArgumentReader reader("clear_kept_runs", args);
  std::string target = reader.path("target");
  uint64_t op_id = reader.unsigned_integer("opId");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  // Same order as in undo_run_command: operation first, then lock, and a failed lock ends the
  // operation.
  auto begun = ctx.state->begin_operation(op_id);
  if (!begun) return Prepared::now(CommandOutcome::failure(begun.error()));
  auto guard = std::make_shared<OperationGuard>(std::move(begun).value());
  // A run going on elsewhere may be keeping files there right now.
  auto locked = lock_target(target);
  if (!locked) {
    guard->release();
    return Prepared::now(locked.error());
  }
  auto lock = std::make_shared<fs::FileLock>(std::move(locked).value());
  return Prepared::later([guard, lock, target] {
    // The outcome is kept in a variable so that lock and operation are given back on failure as
    // well as on success.
    std::optional<std::string> failed = sync::clear_kept_runs(target);
    lock->release();
    guard->release();
    if (failed) return CommandOutcome::failure(*failed);
    return CommandOutcome::success(nullptr);
  });
}

}  // namespace

// These commands work on files in the target, hence the blocking kind of thread.
void register_undo_commands(Dispatcher& d) {
  d.add("list_runs", CommandThread::kBlocking, list_runs_command);
  d.add("preview_undo", CommandThread::kBlocking, preview_undo_command);
  d.add("undo_run", CommandThread::kBlocking, undo_run_command);
  d.add("kept_space", CommandThread::kBlocking, kept_space_command);
  d.add("clear_kept_runs", CommandThread::kBlocking, clear_kept_runs_command);
}

}  // namespace vellamir
