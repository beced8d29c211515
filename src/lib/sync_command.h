// The `run_sync` command: runs a plan that an earlier scan stored, once.
#pragma once

#include "lib/dispatcher.h"

namespace vellamir {

inline constexpr const char* kPlanGoneMessage = "This scan result is no longer valid. Please scan again.";

void register_sync_commands(Dispatcher& dispatcher);

}  // namespace vellamir
