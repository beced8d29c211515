// The `scan` command: reads the arguments, takes the operation guard and
// the thread count on the calling thread, then runs the scan on a blocking
// worker and stores its plan.
#pragma once

#include "lib/dispatcher.h"

namespace vellamir {

void register_scan_commands(Dispatcher& dispatcher);

}  // namespace vellamir
