#include "lib/sync_command.h"

#include <memory>

#include "lib/command_args.h"
#include "lib/target_lock.h"
#include "sync/executor.h"

namespace vellamir {

namespace {

// Quick steps on the calling thread (arguments, guard, plan, thread
// count); the run itself goes to the blocking pool.
Prepared run_sync_command(const nlohmann::ordered_json& args, const CommandContext& ctx) {
  ArgumentReader reader("run_sync", args);
  uint64_t plan_id = reader.unsigned_integer("planId");
  uint64_t op_id = reader.unsigned_integer("opId");
  std::optional<int64_t> requested = reader.optional_integer("threads");
  // Keeping is on unless the caller turns it off (the project's setting).
  const bool keep = reader.optional_boolean("keep").value_or(true);
  sync::KeepLimits limits;
  limits.runs =
      static_cast<uint32_t>(reader.optional_unsigned("keepRuns", 1, sync::kMaxKeepRuns).value_or(limits.runs));
  limits.days =
      static_cast<uint32_t>(reader.optional_unsigned("keepDays", 1, sync::kMaxKeepDays).value_or(limits.days));
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));

  auto begun = ctx.state->begin_operation(op_id);
  if (!begun) return Prepared::now(CommandOutcome::failure(begun.error()));
  // Shared so the body can be copied into a std::function; the guard still
  // ends exactly once (by the executor, or here if the body never runs).
  auto guard = std::make_shared<OperationGuard>(std::move(begun).value());

  std::optional<scan::StoredPlan> plan = ctx.state->take_plan(plan_id);
  if (!plan) {
    guard->release();
    return Prepared::now(CommandOutcome::failure(kPlanGoneMessage));
  }
  // A plan made while another run changed the target is stale: it is
  // spent either way.
  auto locked = lock_target(plan->target_root);
  if (!locked) {
    guard->release();
    return Prepared::now(locked.error());
  }
  auto lock = std::make_shared<fs::FileLock>(std::move(locked).value());
  unsigned threads = resolve_thread_count(requested, ctx.processors);

  auto owned_plan = std::make_shared<scan::StoredPlan>(std::move(*plan));
  return Prepared::later([guard, lock, owned_plan, threads, op_id, keep, limits, events = ctx.events]() {
    sync::SyncOptions options;
    options.op_id = op_id;
    options.threads = threads;
    options.events = events;
    options.keep = keep;
    options.keep_limits = limits;
    sync::SyncResult result =
        sync::execute_sync(std::move(*owned_plan), guard->state().cancel_flag(), options, [&guard, &lock] {
          lock->release();
          guard->release();
        });
    return CommandOutcome::success(sync::to_json(result));
  });
}

}  // namespace

void register_sync_commands(Dispatcher& d) { d.add("run_sync", CommandThread::kBlocking, run_sync_command); }

}  // namespace vellamir
