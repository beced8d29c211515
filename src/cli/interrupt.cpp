#include "cli/interrupt.h"

#include <csignal>
#include <cstdlib>

namespace vellamir::cli {

namespace {

std::atomic<bool> g_requested{false};
std::atomic<bool> g_quit{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flags are set from a signal handler");

extern "C" void on_interrupt(int) {
  if (g_quit.load() || g_requested.exchange(true)) std::_Exit(130);
}

}  // namespace

void install_interrupt_handler() {
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
}

std::atomic<bool>& interrupt_requested() { return g_requested; }

void set_quit_on_interrupt(bool quit) { g_quit.store(quit); }

}  // namespace vellamir::cli
