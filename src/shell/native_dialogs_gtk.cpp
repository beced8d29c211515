/*
 * Shows GTK dialogs and delivers their answers, as callbacks on the main thread or as return
 * values to blocked workers. A worker's call goes through ask(), which registers a cancel entry,
 * posts the dialog to the main loop and waits on a future. Whichever comes first, the dialog's
 * signal handler or close_all(), fulfils that future. mutex_ guards the closed flag, the cancel
 * entries and the last chosen folder. The main loop must keep running while a worker waits, so
 * calling the service from the main thread would block it for good.
 */
#include "shell/native_dialogs_gtk.h"

#include <future>
#include <memory>

#include "lib/identity.h"
#include "shell/folder_picker_start.h"
#include "shell/main_thread_gtk.h"

namespace vellamir::shell {

namespace {

// Calls the answer at most once: a response, or destruction without one.
template <typename T>
struct Answer {
  std::function<void(T)> done;
  T if_destroyed;
  bool answered = false;

  void give(T value) {
    // Choosing OK gives true, then destroying the dialog gives false as well; this check drops the
    // second.
    if (answered) return;
    answered = true;
    done(std::move(value));
  }
};

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::kError:
      return GTK_MESSAGE_ERROR;
    // Falls through to the information type, as would a value outside the listed kinds.
    case MessageKind::kInfo:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// A modal message dialog; `on_response` turns the response into the answer.
template <typename T>
void run_message_dialog(GtkWindow* parent, const std::string& title, const std::string& text, GtkMessageType type,
                        GtkButtonsType buttons, T if_destroyed, std::function<T(int)> on_response,
                        std::function<void(T)> done) {
  // The text is an argument to "%s", so a percent sign in it is shown as it is.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? identity::kProductName : title.c_str());
  struct State {
    Answer<T> answer;
    std::function<T(int)> on_response;
  };
  // Lives as long as the dialog: the destroy handler deletes it, whether or not a response came
  // first.
  auto* state = new State{{std::move(done), if_destroyed}, std::move(on_response)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     auto* s = static_cast<State*>(data);
                     s->answer.give(s->on_response(response));
                     // Runs the destroy handler below, which frees the state, so `s` must not be
                     // used after this.
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   state);
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* s = static_cast<State*>(data);
                     s->answer.give(s->answer.if_destroyed);
                     delete s;
                   }),
                   state);
  gtk_widget_show(dialog);
}

}  // namespace

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text, MessageKind kind,
                      std::function<void()> done) {
  // The bool only satisfies the template; `done` runs after OK and after destruction alike.
  run_message_dialog<bool>(
      parent, title, text, message_type(kind), GTK_BUTTONS_OK, false, [](int) { return true; },
      [done = std::move(done)](bool) { done(); });
}

void show_confirm_box(GtkWindow* parent, const std::string& title, const std::string& text,
                      std::function<void(bool)> done) {
  run_message_dialog<bool>(
      parent, title, text, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, false,
      [](int response) { return response == GTK_RESPONSE_OK; }, std::move(done));
}

void show_folder_picker(GtkWindow* parent, const std::string& title, const std::string& start_folder,
                        std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.empty() ? "Choose a folder" : title.c_str(), parent,
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (!start_folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start_folder.c_str());
  auto* answer = new Answer<std::optional<std::string>>{std::move(done), std::nullopt};
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     auto* a = static_cast<Answer<std::optional<std::string>>*>(data);
                     std::optional<std::string> folder;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // The name is a copy to free. Without a local path it is null, and even an
                       // accepted dialog then answers with no folder.
                       if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         folder = name;
                         g_free(name);
                       }
                     }
                     a->give(std::move(folder));
                     delete a;
                     // Drops the reference obtained at creation, which kept the chooser alive
                     // while it was shown.
                     g_object_unref(d);
                   }),
                   answer);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void NativeDialogs::set_parent(GtkWindow* parent) { parent_ = parent; }

void NativeDialogs::close_all() {
  parent_ = nullptr;
  std::map<uint64_t, std::function<void()>> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiting.swap(cancels_);
  }
  // Called outside the lock, because each woken worker takes mutex_ next to erase its entry.
  for (auto& [id, cancel] : waiting) cancel();
}

template <typename T>
T NativeDialogs::ask(T if_cancelled, std::function<void(GtkWindow*, std::function<void(T)>)> show) {
  // Answered once: by the dialog on the main thread, or by close_all().
  struct Call {
    std::promise<T> promise;
    std::once_flag once;
    void answer(T value) {
      // A click may still arrive after close_all() has answered; a second set_value would throw.
      std::call_once(once, [&] { promise.set_value(std::move(value)); });
    }
  };
  auto call = std::make_shared<Call>();
  auto result = call->promise.get_future();
  uint64_t id;
  {
    // Checking and registering under one lock leaves no gap: close_all() either finds this entry
    // or has already set closed_.
    std::lock_guard lock(mutex_);
    if (closed_) return if_cancelled;
    id = next_id_++;
    cancels_[id] = [call, if_cancelled] { call->answer(if_cancelled); };
  }
  post_to_main([this, call, show = std::move(show)] {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;  // already answered by close_all()
    }
    // parent_ is read here, on its own thread, and not when the worker asked.
    show(parent_, [call](T value) { call->answer(std::move(value)); });
  });
  T value = result.get();
  std::lock_guard lock(mutex_);
  // Finds nothing if close_all() has already taken the entries, which is harmless.
  cancels_.erase(id);
  return value;
}

void NativeDialogs::message(const std::string& title, const std::string& text, MessageKind kind) {
  // Captures copies: after close_all() the worker may return, and its strings end, before the
  // posted work is run or dropped.
  ask<bool>(false, [=](GtkWindow* parent, std::function<void(bool)> done) {
    show_message_box(parent, title, text, kind, [done] { done(true); });
  });
}

bool NativeDialogs::confirm(const std::string& title, const std::string& text) {
  return ask<bool>(false, [=](GtkWindow* parent, std::function<void(bool)> done) {
    show_confirm_box(parent, title, text, std::move(done));
  });
}

std::optional<std::string> NativeDialogs::pick_folder(const std::string& title, const std::string& start_folder) {
  std::string last_chosen;
  {
    std::lock_guard lock(mutex_);
    last_chosen = last_chosen_;
  }
  const std::string start = folder_picker_start(start_folder, last_chosen, g_get_home_dir());
  auto picked = ask<std::optional<std::string>>(
      std::nullopt, [=](GtkWindow* parent, std::function<void(std::optional<std::string>)> done) {
        show_folder_picker(parent, title, start, std::move(done));
      });
  // A cancelled picker leaves the earlier choice in place for the next start.
  if (picked) {
    std::lock_guard lock(mutex_);
    last_chosen_ = *picked;
  }
  return picked;
}

}  // namespace vellamir::shell
