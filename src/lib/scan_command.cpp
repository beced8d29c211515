/*
 * Registers the scan command, which works in two stages. The first reads the arguments, claims the
 * operation and settles the thread count; a failure there is answered at once. The second is
 * returned as a function that runs the scan, stores the plan and lets the operation go.
 */
#include "lib/scan_command.h"

#include <memory>

#include "lib/command_args.h"
#include "scan/scan_operation.h"

namespace vellamir {

namespace {

Prepared scan_command(const nlohmann::ordered_json& args, const CommandContext& ctx) {
  ArgumentReader reader("scan", args);
  scan::ScanRequest request;
  request.source = reader.path("source");
  request.target = reader.path("target");
  request.scope = reader.scope("scope");
  request.op_id = reader.unsigned_integer("opId");
  auto threads = reader.optional_integer("threads");
  // One check covers all the reads above, and it comes before begin_operation, so bad arguments
  // don't claim an operation.
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));

  auto began = ctx.state->begin_operation(request.op_id);
  if (!began) return Prepared::now(CommandOutcome::failure(began.error()));
  // Shared so that the body can travel in a copyable function; released by
  // the body, or when the body is dropped unrun.
  auto guard = std::make_shared<OperationGuard>(std::move(began).value());
  request.threads = resolve_thread_count(threads, ctx.processors);

  return Prepared::later([request = std::move(request), guard, state = ctx.state, events = ctx.events] {
    auto result = scan::run_scan(request, state->cancel_flag(), events);
    if (!result) {
      // Released by hand before returning, so the operation ends here and not when the last copy
      // of this function is destroyed.
      guard->release();
      const scan::ScanFailure& failure = result.error();
      return CommandOutcome::failure(failure.message, failure.cancelled ? kCancelledFailure : "");
    }
    auto& scanned = result.value();
    // The plan is moved into the state and its id put into the summary before the guard is
    // released, so the answer can name a plan that is already stored.
    scanned.summary.plan_id = state->store_plan(std::move(scanned.plan));
    guard->release();
    return CommandOutcome::success(scan::summary_to_json(scanned.summary));
  });
}

}  // namespace

void register_scan_commands(Dispatcher& dispatcher) { dispatcher.add("scan", CommandThread::kBlocking, scan_command); }

}  // namespace vellamir
