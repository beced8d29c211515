// Native GTK dialogs: the page's dialog.* calls and its own alert and
// confirm prompts.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "shell/shell_services.h"

namespace vellamir::shell {

// Main thread only. Each shows a dialog over `parent` (may be null) and
// calls `done` once with the answer; a dialog destroyed with its parent
// answers as cancelled.
void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text, MessageKind kind,
                      std::function<void()> done);
void show_confirm_box(GtkWindow* parent, const std::string& title, const std::string& text,
                      std::function<void(bool)> done);
// Opens in `start_folder` when it is one (see folder_picker_start.h).
void show_folder_picker(GtkWindow* parent, const std::string& title, const std::string& start_folder,
                        std::function<void(std::optional<std::string>)> done);

// The Dialogs service: called on blocking workers, shows the dialog on the
// main thread and waits for the user.
class NativeDialogs : public Dialogs {
 public:
  // Main thread. Dialogs opened afterwards sit over `parent`.
  void set_parent(GtkWindow* parent);
  // Every waiting and later call answers at once as cancelled (the window
  // is gone), so no worker waits for a dialog that will never come.
  void close_all();

  void message(const std::string& title, const std::string& text, MessageKind kind) override;
  bool confirm(const std::string& title, const std::string& text) override;
  std::optional<std::string> pick_folder(const std::string& title, const std::string& start_folder) override;

 private:
  template <typename T>
  T ask(T if_cancelled, std::function<void(GtkWindow*, std::function<void(T)>)> show);

  std::mutex mutex_;
  bool closed_ = false;
  std::string last_chosen_;  // the folder the picker gave last, for the next start
  uint64_t next_id_ = 0;
  std::map<uint64_t, std::function<void()>> cancels_;  // of the calls waiting now
  GtkWindow* parent_ = nullptr;                        // main thread only
};

}  // namespace vellamir::shell
