// Shell services without a desktop, for the test bridge: dialogs answer
// from queues a test fills, the opener only records, the window is a title
// and a theme in memory, shutdown_system reaches a stand-in that counts the
// requests and never starts a program, and the updater is what a test
// configures. Every member is safe to call from any thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/shutdown.h"
#include "shell/shell_services.h"
#include "shell/test_updater.h"

namespace vellamir::shell {

class ScriptedShell {
 public:
  ScriptedShell();

  // Appends answers: {"pickFolder": ["path" | null, ...], "confirm": [true | false, ...],
  // "shutdown": [null | {"exitCode": N, "stderr": "text"}, ...]} (null: the
  // request is accepted; an object: the stand-in ends with that code and output).
  // Returns the message when the body has another shape; nothing is queued then.
  std::optional<std::string> queue_answers(const nlohmann::ordered_json& body);

  // What the page has asked so far: {"messages": [{title, message, kind}],
  // "confirms": [{title, message}], "folderPicks": [{title, defaultPath}],
  // "opened": [url], "revealed": [path], "shutdowns": n,
  // "pending": {"pickFolder": n, "confirm": n, "shutdown": n},
  // "window": {"title": ..., "theme": ...}}.
  nlohmann::ordered_json report() const;

  // The program runner behind the bridge's shutdown_system: counts each
  // request and answers with the next queued outcome (accepted by default).
  ProgramRunner shutdown_runner() const;

  std::shared_ptr<Dialogs> dialogs() const { return dialogs_; }
  std::shared_ptr<Opener> opener() const { return opener_; }
  std::shared_ptr<WindowControl> window() const { return window_; }
  // No update service until a test configures one (TestUpdater::configure).
  std::shared_ptr<TestUpdater> updater() const { return updater_; }

 private:
  class ScriptedDialogs;
  class RecordingOpener;
  class HeadlessWindow;

  struct State {
    mutable std::mutex mutex;
    std::deque<std::optional<std::string>> folder_answers;
    std::deque<bool> confirm_answers;
    std::deque<fs::ProcessOutput> shutdown_answers;
    size_t shutdown_requests = 0;
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    nlohmann::ordered_json confirms = nlohmann::ordered_json::array();
    nlohmann::ordered_json folder_picks = nlohmann::ordered_json::array();
    nlohmann::ordered_json opened = nlohmann::ordered_json::array();
    nlohmann::ordered_json revealed = nlohmann::ordered_json::array();
    std::string title;
    std::optional<Theme> theme;
  };

  std::shared_ptr<State> state_;
  std::shared_ptr<Dialogs> dialogs_;
  std::shared_ptr<Opener> opener_;
  std::shared_ptr<WindowControl> window_;
  std::shared_ptr<TestUpdater> updater_;
};

}  // namespace vellamir::shell
