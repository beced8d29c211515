#include "cli/desktop_notice.h"

#include <string>

#include <gio/gio.h>

#include "fsutil/process.h"

namespace vellamir::cli {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kDefaultAction = "default";

// Without an address GIO would launch a session bus of its own (under X11),
// which would outlive the run and reach nobody.
bool session_bus_known() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
}

// The server may be started on demand; a stuck one is not waited for long.
GVariant* call(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kService, kPath, kService, method, args, G_VARIANT_TYPE(reply_type),
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_clear_error(&error);
  return reply;
}

bool offers_actions(GDBusConnection* bus) {
  GVariant* reply = call(bus, "GetCapabilities", nullptr, "(as)");
  if (!reply) return false;
  bool actions = false;
  GVariantIter* caps = nullptr;
  g_variant_get(reply, "(as)", &caps);
  const gchar* cap = nullptr;
  while (g_variant_iter_next(caps, "&s", &cap)) actions = actions || std::string(cap) == "actions";
  g_variant_iter_free(caps);
  g_variant_unref(reply);
  return actions;
}

struct Waiting {
  GMainLoop* loop = nullptr;
  guint32 id = 0;
  bool clicked = false;
};

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* args,
               gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  guint32 id = 0;
  if (std::string(name) == "ActionInvoked" && g_variant_is_of_type(args, G_VARIANT_TYPE("(us)"))) {
    const gchar* key = nullptr;
    g_variant_get(args, "(u&s)", &id, &key);
    if (id != waiting->id) return;
    waiting->clicked = std::string(key) == kDefaultAction;
  } else if (std::string(name) == "NotificationClosed" && g_variant_is_of_type(args, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(args, "(uu)", &id, nullptr);
    if (id != waiting->id) return;
  } else {
    return;
  }
  g_main_loop_quit(waiting->loop);
}

// The window, on the project; it outlives this run.
void open_window(const std::string& project_id) {
  const std::string window = fs::find_companion_program("vellamir");
  if (window.empty()) return;
  gchar* argv[] = {const_cast<gchar*>(window.c_str()), const_cast<gchar*>("--project"),
                   const_cast<gchar*>(project_id.c_str()), nullptr};
  GError* error = nullptr;
  g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &error);
  g_clear_error(&error);
}

}  // namespace

void send_desktop_notice(const DesktopNotice& notice) {
  if (!session_bus_known()) return;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  // A connection of its own: the shared one ends the process when the bus
  // goes away, which would change the run's exit code.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusConnection* bus = address
                             ? g_dbus_connection_new_for_address_sync(
                                   address,
                                   static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                   nullptr, nullptr, &error)
                             : nullptr;
  g_free(address);
  g_clear_error(&error);
  if (bus) {
    // Clicking opens the window on the project, when the server lets the
    // notice be clicked and the project has an id to open it by.
    const bool clickable = !notice.project_id.empty() && offers_actions(bus);
    Waiting waiting;
    waiting.loop = g_main_loop_new(context, FALSE);
    // Before the notice, so no answer to it is missed.
    guint subscription =
        clickable ? g_dbus_connection_signal_subscribe(bus, nullptr, kService, nullptr, kPath, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_signal, &waiting, nullptr)
                  : 0;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (clickable) {
      g_variant_builder_add(&actions, "s", kDefaultAction);
      g_variant_builder_add(&actions, "s", "Open Vellamir");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    GVariant* reply = call(bus, "Notify",
                           g_variant_new("(susssasa{sv}i)", "Vellamir", 0u, "", notice.title.c_str(),
                                         notice.body.c_str(), &actions, &hints, -1),
                           "(u)");
    if (reply && clickable) {
      g_variant_get(reply, "(u)", &waiting.id);
      // A scheduled run has time to wait for the user, but not forever.
      GSource* timeout = g_timeout_source_new_seconds(kNoticeWaitSeconds);
      g_source_set_callback(
          timeout,
          [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          waiting.loop, nullptr);
      g_source_attach(timeout, context);
      auto on_closed =
          +[](GDBusConnection*, gboolean, GError*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); };
      gulong closed = g_signal_connect(bus, "closed", G_CALLBACK(on_closed), waiting.loop);
      if (!g_dbus_connection_is_closed(bus)) g_main_loop_run(waiting.loop);
      g_signal_handler_disconnect(bus, closed);
      g_source_destroy(timeout);
      g_source_unref(timeout);
      if (waiting.clicked) open_window(notice.project_id);
    }
    if (reply) g_variant_unref(reply);
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_loop_unref(waiting.loop);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace vellamir::cli
