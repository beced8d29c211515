// Assembles the core: one AppState and a dispatcher that answers the ten
// commands. Every transport starts here.
#pragma once

#include <memory>

#include "lib/dispatcher.h"

namespace vellamir {

// The command names the interface may call.
inline constexpr const char* kCoreCommands[] = {"inspect_project",  "default_scope",   "scan",
                                                "run_sync",         "thread_info",     "discard_plans",
                                                "cancel_operation", "shutdown_system", "prepare_settings",
                                                "backup_settings",  "list_runs",       "preview_undo",
                                                "undo_run",         "kept_space",      "clear_kept_runs",
                                                "outside_runs",     "get_schedule",    "set_schedule",
                                                "remove_schedule"};

// A dispatcher over a fresh AppState with every core command registered.
std::unique_ptr<Dispatcher> make_core_dispatcher(EventSink events,
                                                 ProcessorCounter processors = system_processor_counter());

// Registers the core commands on an existing dispatcher.
void register_core_commands(Dispatcher& dispatcher);

}  // namespace vellamir
