/*
 * Builds a dispatcher over a new AppState and fills its command table by calling one registration
 * function per group of commands.
 */
#include "lib/core.h"

#include "lib/inspect_project.h"
#include "lib/outside_runs.h"
#include "lib/scan_command.h"
#include "lib/schedule_units.h"
#include "lib/settings_safeguard.h"
#include "lib/shutdown.h"
#include "lib/state_commands.h"
#include "lib/store_commands.h"
#include "lib/sync_command.h"
#include "lib/undo_command.h"

namespace vellamir {

// The table is keyed by name and a later entry replaces an earlier one, so command names must stay
// unique across these groups.
void register_core_commands(Dispatcher& dispatcher) {
  register_state_commands(dispatcher);
  register_scan_commands(dispatcher);
  register_settings_commands(dispatcher);
  register_shutdown_commands(dispatcher);
  register_store_commands(dispatcher);
  register_inspect_commands(dispatcher);
  register_sync_commands(dispatcher);
  register_undo_commands(dispatcher);
  register_outside_run_commands(dispatcher);
  register_schedule_commands(dispatcher);
}

// Registration ends before the pointer is returned, so a caller never sees a half-filled table.
std::unique_ptr<Dispatcher> make_core_dispatcher(EventSink events, ProcessorCounter processors) {
  auto dispatcher = std::make_unique<Dispatcher>(AppState::create(), std::move(events), std::move(processors));
  register_core_commands(*dispatcher);
  return dispatcher;
}

}  // namespace vellamir
