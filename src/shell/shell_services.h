// The shell's services for the page (dialogs, opener, window, theme hint,
// updater, versions), registered on the core's dispatcher under the names
// the page calls. Each service sits behind a small interface so the window
// provides native ones and the test bridge scripted ones.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/dispatcher.h"
#include "shell/theme_hint.h"
#include "shell/updater_service.h"

namespace vellamir::shell {

enum class MessageKind { kInfo, kWarning, kError };

// Native dialogs. Called on a blocking worker; every call blocks until the
// user has answered.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void message(const std::string& title, const std::string& text, MessageKind kind) = 0;
  // True exactly when the user chose OK.
  virtual bool confirm(const std::string& title, const std::string& text) = 0;
  // The chosen folder, or nothing when the user cancelled. An empty
  // `start_folder` leaves the start to the dialog.
  virtual std::optional<std::string> pick_folder(const std::string& title, const std::string& start_folder) = 0;
};

// Hands addresses and files to the desktop. Called on a blocking worker.
// Each call returns nothing on success, else the message for the user.
class Opener {
 public:
  virtual ~Opener() = default;
  // Only ever given an address that passed is_openable_url().
  virtual std::optional<std::string> open_url(const std::string& url) = 0;
  // Shows the file or folder in the file manager.
  virtual std::optional<std::string> reveal_path(const std::string& path) = 0;
};

enum class Theme { kLight, kDark };

// The main window. Called on the thread that answers short commands (the
// GTK main thread in the window), so implementations may touch the toolkit.
// The page can read the window and change only its title and theme.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual std::string title() = 0;
  virtual void set_title(const std::string& title) = 0;
  // Nothing follows the system's preference.
  virtual void set_theme(std::optional<Theme> theme) = 0;
  struct Size {
    int width;
    int height;
  };
  virtual Size inner_size() = 0;
};

struct ShellServices {
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<Opener> opener;
  std::shared_ptr<Updater> updater;
  std::shared_ptr<WindowControl> window;
  std::shared_ptr<ThemeHintFile> theme_hint;
  // Told (on a blocking worker) after the theme hint changed.
  std::function<void(const std::optional<std::string>& hint)> theme_hint_changed;
  std::string shell_version;  // "GTK 3.24.38 · WebKitGTK 2.44.1", "test-bridge 0.1.0"
  // Runs (on a blocking worker) after an update was installed.
  std::function<void()> restart_after_update;
};

// Registers app.*, dialog.*, opener.*, window.*, theme.* and updater.*.
void register_shell_services(Dispatcher& dispatcher, const ShellServices& services);

// The addresses the opener accepts: http, https, mailto and tel, compared
// without regard to letter case.
bool is_openable_url(std::string_view url);
inline constexpr const char* kNotOpenableMessage = "Only http, https, mailto and tel addresses can be opened.";

}  // namespace vellamir::shell
