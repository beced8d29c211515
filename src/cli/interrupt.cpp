/*
 * Turns a stop request into a raised flag or, when it is repeated or a prompt is waiting, into an
 * immediate exit.
 */
#include "cli/interrupt.h"

#include <cstdlib>

#include "fsutil/terminal.h"

namespace vellamir::cli {

namespace {

std::atomic<bool> g_requested{false};
std::atomic<bool> g_quit{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flags are set from a signal handler");

void on_interrupt() {
  // exchange returns the old value: false on the first request, true on the second, which exits.
  if (g_quit.load() || g_requested.exchange(true)) std::_Exit(130);
}

}  // namespace

void install_interrupt_handler() { fs::on_stop_request(on_interrupt); }

std::atomic<bool>& interrupt_requested() { return g_requested; }

void set_quit_on_interrupt(bool quit) { g_quit.store(quit); }

}  // namespace vellamir::cli
