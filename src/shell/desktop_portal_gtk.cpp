#include "shell/desktop_portal_gtk.h"

#include <string>

#include <gio/gio.h>

#include "shell/folder_picker_start.h"

namespace vellamir::shell {

namespace {

// Without an address, GIO would launch a session bus of its own to ask.
bool session_bus_known() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
}

}  // namespace

unsigned file_chooser_portal_version() {
  if (!session_bus_known()) return 0;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return 0;
  }
  // A running portal answers at once; one that would have to be started
  // first is not waited for, nor is a stuck one for long.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.freedesktop.portal.FileChooser", "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
  unsigned version = 0;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return version;
}

bool prefer_desktop_folder_picker() {
  if (const char* chosen = g_getenv("GTK_USE_PORTAL")) return chosen[0] == '1';
  if (!portal_opens_in_a_folder(file_chooser_portal_version())) return false;
  g_setenv("GTK_USE_PORTAL", "1", FALSE);
  return true;
}

}  // namespace vellamir::shell
