// The one main window: a GTK window holding the web view that shows the
// embedded interface from vellamir://app/.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/native_dialogs_gtk.h"
#include "shell/page_channel_gtk.h"
#include "shell/shell_services.h"

namespace vellamir::shell {

inline constexpr int kWindowWidth = 980;
inline constexpr int kWindowHeight = 760;
inline constexpr int kWindowMinWidth = 760;
inline constexpr int kWindowMinHeight = 620;
inline constexpr const char* kWindowLabel = "main";

// WindowControl over the GTK window; main thread only. Until the window
// exists it answers with the settings the window will open with.
class GtkWindowControl : public WindowControl {
 public:
  void attach(GtkWindow* window);
  void detach() { window_ = nullptr; }

  std::string title() override;
  void set_title(const std::string& title) override;
  void set_theme(std::optional<Theme> theme) override;
  Size inner_size() override;

 private:
  GtkWindow* window_ = nullptr;
  bool system_prefers_dark_ = false;
};

class AppWindow {
 public:
  // Main thread, after gtk_init. Builds the window and its web view,
  // registers the vellamir scheme and the page's message handler, and
  // starts loading the page; show() puts it on screen.
  // `open_project`: the project the page opens on.
  AppWindow(Dispatcher& dispatcher, std::shared_ptr<PageChannel> channel, std::shared_ptr<NativeDialogs> dialogs,
            const std::optional<std::string>& theme_hint, std::optional<std::string> open_project = std::nullopt);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  void show();
  // Main thread: the hint the next page load receives before its first paint.
  void set_theme_hint(const std::optional<std::string>& hint);

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);

  std::shared_ptr<PageChannel> channel_;
  std::shared_ptr<NativeDialogs> dialogs_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::optional<std::string> open_project_;
};

}  // namespace vellamir::shell
