/*
 * Opens addresses and shows files through the desktop's own services. Opening goes to GIO's
 * default handler by way of run_on_main_and_wait. Showing a path first asks the file manager over
 * D-Bus to select the entry, and falls back to opening the folder around it. The opener's methods
 * return nothing on success and a message for the user on failure.
 */
#include "shell/desktop_opener_gtk.h"

#include <sys/stat.h>
#include <cstdio>

#include <gio/gio.h>

#include "fsutil/os_error.h"
#include "fsutil/paths.h"
#include "shell/main_thread_gtk.h"

namespace vellamir::shell {

namespace {

// nullopt on success, else GIO's message.
std::optional<std::string> launch(const std::string& uri) {
  return run_on_main_and_wait<std::optional<std::string>>([uri]() -> std::optional<std::string> {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
    // Copied out before the error that owns the text is freed.
    std::string message = error ? error->message : "no application can open it";
    g_clear_error(&error);
    return message;
  });
}

std::string file_uri(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string out = uri;
  g_free(uri);
  g_object_unref(file);
  return out;
}

// Asks the file manager to show the entry selected in its folder
// (org.freedesktop.FileManager1). False when no file manager answers.
bool show_items(const std::string& uri) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  const char* uris[] = {uri.c_str(), nullptr};
  // Blocks the calling thread for up to 5000 ms. A missing service, an error and a timeout all
  // give a null reply; the cause is dropped because the caller has a fallback.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

std::optional<std::string> DesktopOpener::open_url(const std::string& url) {
  if (auto error = launch(url)) return "Could not open " + url + ": " + *error;
  return std::nullopt;
}

std::optional<std::string> DesktopOpener::reveal_path(const std::string& path) {
  struct stat st;
  if (path.empty() || path.front() != '/') return "Cannot show " + path + ": the path is not absolute.";
  // lstat looks at the entry itself, so a link whose target is gone can still be shown.
  if (::lstat(path.c_str(), &st) != 0) return "Cannot show " + path + ": " + fs::OsError::last().text();
  if (show_items(file_uri(path))) return std::nullopt;
  // Without a file manager service, open the folder that holds the entry.
  std::string folder = fs::parent(path);
  if (folder.empty()) folder = "/";
  if (auto error = launch(file_uri(folder))) return "Cannot show " + path + ": " + *error;
  return std::nullopt;
}

// Calls GIO directly, without the hop launch() makes, because it is already on the main thread.
void open_in_default_handler(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::fprintf(stderr, "vellamir: could not open %s: %s\n", url.c_str(), error ? error->message : "no handler");
    g_clear_error(&error);
  }
}

}  // namespace vellamir::shell
