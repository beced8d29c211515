/*
 * Answers four short commands on the calling thread, with no deferred work. Two of them ignore
 * their arguments and only report: the default scope and the thread figures. The other two check
 * their arguments first, then pass the ids to the state that the command context carries, and
 * answer null.
 */
#include "lib/state_commands.h"

#include "lib/command_args.h"
#include "scan/sync_scope.h"

namespace vellamir {

namespace {

Prepared default_scope_command(const nlohmann::ordered_json&, const CommandContext&) {
  return Prepared::now(CommandOutcome::success(scan::scope_to_json(scan::default_scope())));
}

// The processor count comes from the context and is not looked up here, so whoever supplies the
// context decides the answer.
Prepared thread_info_command(const nlohmann::ordered_json&, const CommandContext& ctx) {
  return Prepared::now(CommandOutcome::success(thread_info(ctx.processors)));
}

Prepared discard_plans_command(const nlohmann::ordered_json& args, const CommandContext& ctx) {
  ArgumentReader reader("discard_plans", args);
  auto ids = reader.unsigned_array("planIds");
  // Checked before the state is touched, so a refused list discards no plan at all.
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  ctx.state->discard_plans(ids);
  return Prepared::now(CommandOutcome::success(nullptr));
}

Prepared cancel_operation_command(const nlohmann::ordered_json& args, const CommandContext& ctx) {
  ArgumentReader reader("cancel_operation", args);
  uint64_t op_id = reader.unsigned_integer("opId");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  // The null that follows says only that the id was handed over; it does not tell the caller
  // whether an operation had that id.
  ctx.state->cancel_operation(op_id);
  return Prepared::now(CommandOutcome::success(nullptr));
}

}  // namespace

void register_state_commands(Dispatcher& d) {
  d.add("default_scope", CommandThread::kCaller, default_scope_command);
  d.add("thread_info", CommandThread::kCaller, thread_info_command);
  d.add("discard_plans", CommandThread::kCaller, discard_plans_command);
  d.add("cancel_operation", CommandThread::kCaller, cancel_operation_command);
}

}  // namespace vellamir
