// Ctrl-C for the command-line tool. The first press only raises a flag that
// a watcher turns into cancel_operation, so copies stop between chunks and
// leave no temporary file; a second press quits at once.
#pragma once

#include <atomic>

namespace vellamir::cli {

// Installs the handler for interrupt and termination requests.
void install_interrupt_handler();
// Raised by the first request.
std::atomic<bool>& interrupt_requested();
// While set (a prompt is waiting and nothing runs) a request ends the
// process at once with exit code 130.
void set_quit_on_interrupt(bool quit);

}  // namespace vellamir::cli
