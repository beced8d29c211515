// vellamir: the desktop application. One window shows the embedded
// interface; the page talks to the core through the dispatcher.
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "fsutil/private_folder.h"
#include "fsutil/process.h"
#include "lib/core.h"
#include "lib/identity.h"
#include "shell/app_window_gtk.h"
#include "shell/desktop_opener_gtk.h"
#include "shell/desktop_portal_gtk.h"
#include "shell/exit_watchdog.h"
#include "shell/main_thread_gtk.h"
#include "shell/native_dialogs_gtk.h"
#include "shell/page_channel_gtk.h"
#include "shell/shell_services.h"
#include "shell/smoke_hook_gtk.h"
#include "shell/start_options.h"
#include "shell/update_build_config.h"
#include "shell/window_tour_gtk.h"
#include "update/deb_installer.h"

namespace {

using namespace vellamir;
using namespace vellamir::shell;

std::string dotted(unsigned major, unsigned minor, unsigned micro) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

// What the window is made of, as "About" shows it: the toolkit and the
// engine that renders the page (the engine's own version; its user-agent
// text carries a frozen one).
std::string shell_version() {
  return "GTK " + dotted(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()) +
         " \u00b7 WebKitGTK " +
         dotted(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
}

// The build's update service; installs go through the system's privilege
// prompt, and only a copy installed from the package may install.
std::shared_ptr<Updater> make_updater() {
  if (std::string_view(build::kUpdateEndpoint).empty()) return make_absent_updater();
  update::UpdateSettings settings;
  settings.endpoint = build::kUpdateEndpoint;
  settings.public_key = build::kUpdatePublicKey;
  settings.current_version = identity::kVersion;
  settings.allow_loopback_http = build::kUpdateLoopbackHttp;
  settings.download_parent = fs::temporary_folder();
  update::DebInstallerSettings deb;
  deb.installed_executable = build::kInstalledExecutable;
  deb.install_helper = build::kInstallHelper;
  auto running = fs::running_executable();
  auto installer = std::make_shared<update::DebInstaller>(deb, running ? *running : std::string("an unknown place"),
                                                          fs::run_captured);
  return make_client_updater(std::make_shared<update::UpdateClient>(settings, installer));
}

// Closing the window ends the application. A running scan or sync is asked
// to stop, a running download is stopped, then the dispatcher finishes what still runs and writes unsaved
// settings; should that hang, the process ends anyway.
void finish(std::unique_ptr<Dispatcher> dispatcher, Updater& updater) {
  AppState& state = *dispatcher->context().state;
  if (state.busy()) state.cancel_operation(state.current_operation_id());
  updater.stop_downloads();
  exit_after(std::chrono::seconds(10), "vellamir: work was still running when the window closed; ending now");
  dispatcher.reset();
}

}  // namespace

int main(int argc, char** argv) {
  // Names the X window class and the web view's data folder.
  g_set_prgname(identity::kBundleIdentifier);
  g_set_application_name(identity::kProductName);
  // Read by GTK once, when a picker first opens.
  prefer_desktop_folder_picker();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "vellamir: fatal: cannot open the window: no display is available "
                 "(DISPLAY or WAYLAND_DISPLAY is unset or cannot be reached).\n");
    return 1;
  }
  auto start = parse_start_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!start) {
    std::fprintf(stderr, "vellamir: %s\n", start.error().c_str());
    return 2;
  }

  // The shell's extensions, in order: the settings store (registered with
  // the core's commands below), dialogs, the opener and the updater slot.
  auto dialogs = std::make_shared<NativeDialogs>();
  auto opener = std::make_shared<DesktopOpener>();
  auto updater = make_updater();
  auto window_control = std::make_shared<GtkWindowControl>();
  auto theme_hint = ThemeHintFile::for_user();

  // One AppState and the command handler.
  auto channel = PageChannel::create();
  std::unique_ptr<Dispatcher> dispatcher = make_core_dispatcher(channel->event_sink());
  auto window_slot = std::make_shared<AppWindow*>(nullptr);  // main thread only
  ShellServices services;
  services.dialogs = dialogs;
  services.opener = opener;
  services.updater = updater;
  services.window = window_control;
  services.theme_hint = theme_hint;
  services.theme_hint_changed = [window_slot](const std::optional<std::string>& hint) {
    post_to_main([window_slot, hint] {
      if (*window_slot) (*window_slot)->set_theme_hint(hint);
    });
  };
  services.shell_version = shell_version();
  // After an update was installed the window closes as if the user closed
  // it (settings are saved), and the installed program takes this one's place.
  auto restart_requested = std::make_shared<std::atomic<bool>>(false);
  services.restart_after_update = [window_slot, restart_requested] {
    *restart_requested = true;
    post_to_main([window_slot] {
      if (*window_slot && (*window_slot)->window()) gtk_widget_destroy(GTK_WIDGET((*window_slot)->window()));
    });
  };
  register_shell_services(*dispatcher, services);

  // The window.
  auto window = std::make_unique<AppWindow>(*dispatcher, channel, dialogs, theme_hint->read(), start->open_project);
  *window_slot = window.get();
  window_control->attach(window->window());
  if (const char* report = std::getenv("VELLAMIR_SMOKE_REPORT"); report && *report) {
    const char* shot = std::getenv("VELLAMIR_SMOKE_SCREENSHOT");
    const char* tour = std::getenv("VELLAMIR_SMOKE_TOUR");
    if (tour && *tour) {
      install_window_tour(*window, tour, report, shot && *shot ? shot : ".");
    } else {
      install_smoke_hook(*window, report, shot && *shot ? shot : std::string(report) + ".png");
    }
  }
  window->show();
  gtk_main();

  *window_slot = nullptr;
  window_control->detach();
  finish(std::move(dispatcher), *updater);
  window.reset();
  // The last references: the client deletes its downloads (also the
  // installed package) before anything replaces this process.
  services = ShellServices();
  updater.reset();
  if (*restart_requested) {
    execv(build::kInstalledExecutable, argv);
    std::fprintf(stderr, "vellamir: the update is installed, but %s could not be started: %s\n",
                 build::kInstalledExecutable, std::strerror(errno));
    return 1;
  }
  return 0;
}
