// The short commands that answer from the core's state alone:
// default_scope, thread_info, discard_plans and cancel_operation.
#pragma once

#include "lib/dispatcher.h"

namespace vellamir {

void register_state_commands(Dispatcher& dispatcher);

}  // namespace vellamir
