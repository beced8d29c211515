// Runs under a virtual X server (see CMakeLists.txt): the dialogs are real
// GTK windows, answered here as a user would.
#include "shell/native_dialogs_gtk.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "fsutil/process.h"
#include "shell/desktop_portal_gtk.h"
#include "shell/folder_picker_start.h"
#include "testing/temp_dir.h"

namespace vellamir::shell {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until `done` holds; false after five seconds.
bool spin_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // The condition is tested before the clock, so one that already holds succeeds without running
  // the loop.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Handles what is pending without blocking; the short sleep below then lets worker threads
    // move on without a busy loop.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

template <typename T>
bool ready(const std::future<T>& f) {
  // A zero wait only reads the state. The futures here come from std::launch::async, so they are
  // never reported as deferred.
  return f.wait_for(0s) == std::future_status::ready;
}

// The first visible toplevel of the given type, or null.
GtkWindow* shown_window(GType type) {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    // The type check accepts subclasses too: GTK_TYPE_DIALOG also matches message dialogs and
    // folder pickers, which TearDown relies on.
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_WINDOW(item->data);
  }
  // Frees the list only; the windows in it still belong to GTK.
  g_list_free(windows);
  return found;
}

GtkMessageDialog* wait_for_message_dialog() {
  GtkWindow* window = nullptr;
  // The result can be ignored: after a timeout `window` is still null, and the caller asserts on
  // that.
  spin_until([&] { return (window = shown_window(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; });
  return window ? GTK_MESSAGE_DIALOG(window) : nullptr;
}

std::string text_of(GtkMessageDialog* dialog) {
  char* text = nullptr;
  // g_object_get hands out a copy of the string, so it is freed below.
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

class NativeDialogsTest : public ::testing::Test {
 protected:
  // GTK is initialised once for the suite, on the thread that runs the tests. That thread then
  // plays the main thread and has to spin the loop for anything to appear.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    parent_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(parent_);
    dialogs_.set_parent(GTK_WINDOW(parent_));
  }
  void TearDown() override {
    // Message dialogs still open go with their parent. Waiting until none is visible keeps the
    // next test from finding a leftover dialog and answering that one.
    if (parent_) gtk_widget_destroy(parent_);
    spin_until([] { return shown_window(GTK_TYPE_DIALOG) == nullptr; });
  }

  GtkWidget* parent_ = nullptr;
  // Each test gets a fresh fixture, so no last chosen folder and no closed state carries over from
  // another test.
  NativeDialogs dialogs_;
};

TEST_F(NativeDialogsTest, ConfirmIsTrueExactlyWhenOkIsChosen) {
  // GTK_RESPONSE_DELETE_EVENT is what a dialog reports when its window is closed instead of
  // answered.
  const std::pair<int, bool> cases[] = {
      {GTK_RESPONSE_OK, true}, {GTK_RESPONSE_CANCEL, false}, {GTK_RESPONSE_DELETE_EVENT, false}};
  for (const auto& [response, expected] : cases) {
    // confirm() blocks until answered, so it runs on a second thread while this one shows and
    // answers the dialog.
    auto answer = std::async(std::launch::async, [this] { return dialogs_.confirm("Remove project", "Remove it?"); });
    GtkMessageDialog* dialog = wait_for_message_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Remove project");
    EXPECT_EQ(text_of(dialog), "Remove it?");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(parent_));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    // The response handler runs within the call above, but the worker still has to wake and
    // return, so its result is awaited.
    ASSERT_TRUE(spin_until([&] { return ready(answer); }));
    EXPECT_EQ(answer.get(), expected) << response;
  }
}

TEST_F(NativeDialogsTest, MessageBoxShowsItsKindAndWaitsForOk) {
  const std::pair<MessageKind, GtkMessageType> kinds[] = {{MessageKind::kInfo, GTK_MESSAGE_INFO},
                                                          {MessageKind::kWarning, GTK_MESSAGE_WARNING},
                                                          {MessageKind::kError, GTK_MESSAGE_ERROR}};
  for (const auto& [kind, type] : kinds) {
    auto shown = std::async(std::launch::async, [this, kind = kind] { dialogs_.message("", "Sync finished.", kind); });
    GtkMessageDialog* dialog = wait_for_message_dialog();
    ASSERT_NE(dialog, nullptr);
    // Starts as a type that no case expects, so a property that was not read cannot pass for a
    // match.
    GtkMessageType shown_type = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "message-type", &shown_type, nullptr);
    EXPECT_EQ(shown_type, type);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Vellamir") << "an empty title";
    // The dialog is visible but unanswered here, so the worker must still be waiting in ask().
    EXPECT_FALSE(ready(shown)) << "returns only once answered";
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    ASSERT_TRUE(spin_until([&] { return ready(shown); }));
  }
}

TEST_F(NativeDialogsTest, FolderPickerStartsWhereAskedAndReturnsTheChoice) {
  testing::TempDir start;
  start.mkdir("Game");
  // In the second round "Game" is already the last choice, yet the requested folder must still
  // decide where the picker opens.
  for (bool accept : {true, false}) {
    auto picked =
        std::async(std::launch::async, [&] { return dialogs_.pick_folder("Choose the source", start.path()); });
    GtkWindow* chooser = nullptr;
    // The native chooser falls back to a GtkFileChooserDialog inside this process, which is what
    // the search finds and the response below goes to.
    ASSERT_TRUE(spin_until([&] { return (chooser = shown_window(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
    EXPECT_EQ(std::string(gtk_window_get_title(chooser)), "Choose the source");
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    char* current = nullptr;
    // The picker may take a moment to load its folder, so it is asked repeatedly. Each round frees
    // the previous string; the last one is kept for the failure message and freed after it.
    ASSERT_TRUE(spin_until([&] {
      g_free(current);
      current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
      return current != nullptr && start.path() == current;
    })) << (current ? current : "no current folder");
    g_free(current);
    if (accept) gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), start.at("Game").c_str());
    // Accepting returns the selected folder, while cancelling must give nullopt and not the folder
    // the picker was showing.
    gtk_dialog_response(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return ready(picked); }));
    auto folder = picked.get();
    if (accept) {
      EXPECT_EQ(folder, start.at("Game"));
    } else {
      EXPECT_EQ(folder, std::nullopt);
    }
  }
}

GtkFileChooser* wait_for_folder_picker(const std::string& title) {
  GtkWindow* chooser = nullptr;
  spin_until([&] {
    chooser = shown_window(GTK_TYPE_FILE_CHOOSER_DIALOG);
    // The title is compared as well as the type, so a visible picker with another title does not
    // end the wait.
    return chooser != nullptr && title == gtk_window_get_title(chooser);
  });
  return chooser ? GTK_FILE_CHOOSER(chooser) : nullptr;
}

// The folder the picker shows, once it shows one ("" while it is on
// "Recent", which has none).
std::string shown_folder(GtkFileChooser* chooser) {
  std::string shown;
  spin_until([&] {
    char* current = gtk_file_chooser_get_current_folder(chooser);
    // Null counts as empty and keeps the wait going; if no folder appears within the limit, the
    // caller gets "".
    shown = current ? current : "";
    g_free(current);
    return !shown.empty();
  });
  return shown;
}

// Never on "Recent": where the field points (or the nearest folder that
// exists above it), else beside the last choice, else home.
TEST_F(NativeDialogsTest, FolderPickerOpensWhereTheUserWorks) {
  testing::TempDir t;
  t.mkdir("Games/Game");
  struct Step {
    const char* title;
    std::string requested;
    std::string shown;
    std::string choose;  // empty: cancel
  };
  // The order matters, because the steps share one last choice. Step 1 has neither a request nor a
  // choice, opens at home and picks Games/Game. Step 2 has no request and opens in Games, beside
  // that choice. In step 3 neither "Not yet" nor Backup exists, so Games is the nearest folder.
  // Step 4 names an existing folder, and its trailing slash is not part of what is shown.
  const Step steps[] = {
      {"Choose the source Unity project", "", g_get_home_dir(), t.at("Games/Game")},
      {"Choose the target folder", "", t.at("Games"), ""},
      {"Choose the target folder", t.at("Games/Backup/Not yet"), t.at("Games"), ""},
      {"Choose the target folder", t.at("Games/Game/"), t.at("Games/Game"), ""},
  };
  for (const Step& step : steps) {
    // The parentheses build a std::string first; without them two character pointers would be
    // added, which does not compile.
    SCOPED_TRACE(step.title + (" at '" + step.requested + "'"));
    auto picked = std::async(std::launch::async, [&] { return dialogs_.pick_folder(step.title, step.requested); });
    GtkFileChooser* chooser = wait_for_folder_picker(step.title);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(shown_folder(chooser), step.shown);
    if (!step.choose.empty()) {
      // Selecting in another folder first moves there, which takes a moment.
      gtk_file_chooser_select_filename(chooser, step.choose.c_str());
      // Accepting before the selection has arrived could return another folder, so the picker must
      // first report the wanted one.
      ASSERT_TRUE(spin_until([&] {
        char* selected = gtk_file_chooser_get_filename(chooser);
        bool there = selected != nullptr && step.choose == selected;
        g_free(selected);
        return there;
      }));
    }
    gtk_dialog_response(GTK_DIALOG(chooser), step.choose.empty() ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return ready(picked); }));
    EXPECT_EQ(picked.get(), step.choose.empty() ? std::nullopt : std::optional<std::string>(step.choose));
  }
}

// As a user types it: Ctrl+L, the path, Enter; real key presses through
// the X server, for the picker a project that has no folder yet opens.
TEST_F(NativeDialogsTest, APathTypedIntoTheFolderPickerIsChosenWithEnter) {
  testing::TempDir t;
  t.mkdir("Backups/Game copy");
  // The space in the name makes the test cover a path that has to arrive as one piece.
  const std::string typed = t.at("Backups/Game copy");
  auto picked = std::async(std::launch::async, [&] { return dialogs_.pick_folder("Choose the target folder", ""); });
  GtkFileChooser* chooser = wait_for_folder_picker("Choose the target folder");
  ASSERT_NE(chooser, nullptr);
  // Waits until the picker has opened in a folder before any key is sent to it.
  ASSERT_FALSE(shown_folder(chooser).empty());
  // The keys are sent from another thread because the picker can only react while this one runs
  // the main loop.
  auto typing = std::async(std::launch::async, [&] {
    using Args = std::vector<std::string>;
    // Collects the failed commands; an empty result means that each of them ran and exited with 0.
    std::string failures;
    auto xdotool = [&](const Args& args) {
      auto ran = fs::run_captured("xdotool", args);
      if (!ran.ok())
        failures += "xdotool cannot run: " + ran.error().text() + "\n";
      else if (ran->code != 0)
        failures += "xdotool " + args[0] + ": " + ran->err;
      // Gives the picker time to act on one command before the next. Four commands add 1.2 seconds
      // of pauses, within the five that spin_until allows.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    // The anchors match the exact title. Both --sync options wait, first for the window to appear
    // and then for it to take the focus, so the keys do not go elsewhere.
    xdotool({"search", "--sync", "--onlyvisible", "--name", "^Choose the target folder$", "windowfocus", "--sync"});
    xdotool({"key", "--clearmodifiers", "ctrl+l"});
    xdotool({"type", "--delay", "15", typed});
    xdotool({"key", "Return"});
    return failures;
  });
  ASSERT_TRUE(spin_until([&] { return ready(typing); }));
  EXPECT_EQ(typing.get(), "");
  // If Enter chose nothing, cancelling releases the blocked worker. The test then fails on the
  // comparison below instead of hanging.
  if (!spin_until([&] { return ready(picked); })) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return ready(picked); }));
  EXPECT_EQ(picked.get(), typed) << "Enter after a typed path chooses that folder";
}

// Run only beside a desktop portal (see CMakeLists.txt): it is asked for its
// version, and a portal that would open on "Recent" is left alone for GTK's
// own picker, which opens where asked.
TEST_F(NativeDialogsTest, DesktopPortalIsUsedOnlyWhereItOpensInAFolder) {
  if (std::getenv("VELLAMIR_TEST_PORTAL") == nullptr) GTEST_SKIP() << "runs beside a desktop portal only";
  // Clears an inherited value, so that the variable checked below reflects only what
  // prefer_desktop_folder_picker() decided.
  unsetenv("GTK_USE_PORTAL");
  const unsigned version = file_chooser_portal_version();
  ASSERT_GT(version, 0u) << "no file chooser portal answered";
  const bool portal = prefer_desktop_folder_picker();
  EXPECT_EQ(portal, portal_opens_in_a_folder(version));
  EXPECT_EQ(std::getenv("GTK_USE_PORTAL") != nullptr, portal);
  // A portal's picker belongs to another process, where shown_window() cannot find it and no
  // response can be sent to it.
  if (portal) GTEST_SKIP() << "portal version " << version << " opens the desktop's picker, outside this process";
  testing::TempDir t;
  auto picked = std::async(std::launch::async, [&] { return dialogs_.pick_folder("Choose the source", t.path()); });
  GtkFileChooser* chooser = wait_for_folder_picker("Choose the source");
  ASSERT_NE(chooser, nullptr) << "GTK's own picker, in this process, for portal version " << version;
  EXPECT_EQ(shown_folder(chooser), t.path());
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return ready(picked); }));
}

TEST_F(NativeDialogsTest, ClosingAnswersWaitingAndLaterCallsAsCancelled) {
  auto waiting = std::async(std::launch::async, [this] { return dialogs_.confirm("", "Still there?"); });
  ASSERT_NE(wait_for_message_dialog(), nullptr);
  // Answers the worker while the dialog is still on screen. When TearDown destroys the parent, the
  // dialog answers once more, and that late answer is dropped.
  dialogs_.close_all();
  ASSERT_TRUE(spin_until([&] { return ready(waiting); }));
  EXPECT_FALSE(waiting.get());
  // After the window is gone no dialog opens and nobody waits.
  EXPECT_FALSE(dialogs_.confirm("", "Anyone?"));
  // Both calls run on the main thread itself, which works only because a closed service returns
  // before it posts or waits. Otherwise they would block the loop they depend on.
  EXPECT_EQ(dialogs_.pick_folder("", ""), std::nullopt);
}

TEST_F(NativeDialogsTest, ADialogDestroyedWithItsWindowAnswersCancel) {
  auto waiting = std::async(std::launch::async, [this] { return dialogs_.confirm("", "Delete 3 files?"); });
  ASSERT_NE(wait_for_message_dialog(), nullptr);
  // Takes the dialog down without a response, so the answer comes from its destroy handler: false,
  // as for Cancel.
  gtk_widget_destroy(parent_);
  // Keeps TearDown from destroying the window a second time.
  parent_ = nullptr;
  ASSERT_TRUE(spin_until([&] { return ready(waiting); }));
  EXPECT_FALSE(waiting.get());
}

}  // namespace
}  // namespace vellamir::shell
