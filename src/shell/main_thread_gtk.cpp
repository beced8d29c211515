#include "shell/main_thread_gtk.h"

#include <glib.h>

namespace vellamir::shell {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> work) {
  // Default priority, not idle: progress events must not wait behind redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), drop);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace vellamir::shell
