/*
 * Stands in for the desktop with one State shared by the dialogs, the opener, the window and the
 * shutdown runner, which lock its mutex around each access. A test fills the queues with
 * queue_answers(), the services record each request and take answers from the front, and report()
 * shows what was asked and how many answers are left. An empty queue never blocks: a confirm is
 * declined, a folder pick is cancelled and a shutdown is accepted.
 */
#include "shell/scripted_shell.h"

#include <cstdint>

#include "lib/identity.h"

namespace vellamir::shell {

using json = nlohmann::ordered_json;

namespace {

const char* kind_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return "warning";
    case MessageKind::kError:
      return "error";
    case MessageKind::kInfo:
      break;
  }
  return "info";
}

// null (accepted) or {"exitCode": N, "stderr": "text"}; nothing for any other shape.
std::optional<fs::ProcessOutput> shutdown_outcome(const json& answer) {
  if (answer.is_null()) return fs::ProcessOutput{};
  if (!answer.is_object()) return std::nullopt;
  fs::ProcessOutput outcome;
  // An empty object passes and leaves the default outcome. An unknown field, or a known one of the
  // wrong type, reaches the last branch and turns down the whole answer.
  for (const auto& [field, value] : answer.items()) {
    if (field == "exitCode" && value.is_number_integer()) {
      int64_t code = value.get<int64_t>();
      // Compared in 64 bits before the cast: 2147483648 is one above INT32_MAX, so it is refused
      // instead of changing its value in the narrower type.
      if (code < INT32_MIN || code > INT32_MAX) return std::nullopt;
      outcome.code = static_cast<int32_t>(code);
    } else if (field == "stderr" && value.is_string()) {
      outcome.err = value.get<std::string>();
    } else {
      return std::nullopt;
    }
  }
  return outcome;
}

json prompt(const std::string& title, const std::string& text) {
  json record;
  record["title"] = title;
  record["message"] = text;
  return record;
}

}  // namespace

class ScriptedShell::ScriptedDialogs : public Dialogs {
 public:
  explicit ScriptedDialogs(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void message(const std::string& title, const std::string& text, MessageKind kind) override {
    std::lock_guard lock(state_->mutex);
    json record = prompt(title, text);
    record["kind"] = kind_name(kind);
    state_->messages.push_back(std::move(record));
  }

  bool confirm(const std::string& title, const std::string& text) override {
    std::lock_guard lock(state_->mutex);
    // Recorded before an answer is looked for, so report() shows the question even when the queue
    // is empty.
    state_->confirms.push_back(prompt(title, text));
    if (state_->confirm_answers.empty()) return false;
    bool answer = state_->confirm_answers.front();
    state_->confirm_answers.pop_front();
    return answer;
  }

  std::optional<std::string> pick_folder(const std::string& title, const std::string& start_folder) override {
    std::lock_guard lock(state_->mutex);
    json record;
    record["title"] = title;
    record["defaultPath"] = start_folder;
    state_->folder_picks.push_back(std::move(record));
    // The caller cannot tell an empty queue from a queued null, as both return nullopt. A queued
    // null still uses up its place in the queue.
    if (state_->folder_answers.empty()) return std::nullopt;
    auto answer = state_->folder_answers.front();
    state_->folder_answers.pop_front();
    return answer;
  }

 private:
  std::shared_ptr<State> state_;
};

class ScriptedShell::RecordingOpener : public Opener {
 public:
  explicit RecordingOpener(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::optional<std::string> open_url(const std::string& url) override {
    std::lock_guard lock(state_->mutex);
    state_->opened.push_back(url);
    // For an Opener nullopt means success; done_or() in the shell services turns it into a null
    // result and a text into a failure.
    return std::nullopt;
  }
  std::optional<std::string> reveal_path(const std::string& path) override {
    std::lock_guard lock(state_->mutex);
    state_->revealed.push_back(path);
    return std::nullopt;
  }

 private:
  std::shared_ptr<State> state_;
};

class ScriptedShell::HeadlessWindow : public WindowControl {
 public:
  explicit HeadlessWindow(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::string title() override {
    std::lock_guard lock(state_->mutex);
    return state_->title;
  }
  void set_title(const std::string& title) override {
    std::lock_guard lock(state_->mutex);
    state_->title = title;
  }
  void set_theme(std::optional<Theme> theme) override {
    std::lock_guard lock(state_->mutex);
    state_->theme = theme;
  }
  // A fixed size that touches no State, hence no lock.
  Size inner_size() override { return {980, 760}; }

 private:
  std::shared_ptr<State> state_;
};

// The services copy state_, so it must be built first. That order comes from the declarations in
// the class, where state_ stands before them, and not from this list.
ScriptedShell::ScriptedShell()
    : state_(std::make_shared<State>()),
      dialogs_(std::make_shared<ScriptedDialogs>(state_)),
      opener_(std::make_shared<RecordingOpener>(state_)),
      window_(std::make_shared<HeadlessWindow>(state_)),
      updater_(std::make_shared<TestUpdater>()) {
  state_->title = identity::kProductName;
}

// Answers are gathered in local queues and reach the State only after the whole body has passed.
// For example {"confirm": [true], "shutdown": [5]} fails at the 5, and the true is discarded with
// the locals.
std::optional<std::string> ScriptedShell::queue_answers(const json& body) {
  if (!body.is_object()) return "Expected a JSON object.";
  std::deque<std::optional<std::string>> folders;
  std::deque<bool> confirms;
  std::deque<fs::ProcessOutput> shutdowns;
  for (const auto& [key, value] : body.items()) {
    // Comes before the key is looked at, so an unknown key with a value that is no array gets this
    // message and not the one about an unknown dialog.
    if (!value.is_array()) return "`" + key + "` must be an array.";
    if (key == "pickFolder") {
      for (const auto& answer : value) {
        if (!answer.is_string() && !answer.is_null()) return "`pickFolder` answers are strings or null.";
        folders.push_back(answer.is_null() ? std::nullopt : std::optional(answer.get<std::string>()));
      }
    } else if (key == "confirm") {
      for (const auto& answer : value) {
        if (!answer.is_boolean()) return "`confirm` answers are true or false.";
        confirms.push_back(answer.get<bool>());
      }
    } else if (key == "shutdown") {
      for (const auto& answer : value) {
        auto outcome = shutdown_outcome(answer);
        if (!outcome) return "`shutdown` answers are null or {\"exitCode\": integer, \"stderr\": text}.";
        shutdowns.push_back(*outcome);
      }
    } else {
      return "Unknown dialog `" + key + "`.";
    }
  }
  // One lock covers the three inserts, so a dialog or report() on another thread never sees half a
  // batch. New answers line up behind those still waiting.
  std::lock_guard lock(state_->mutex);
  state_->folder_answers.insert(state_->folder_answers.end(), folders.begin(), folders.end());
  state_->confirm_answers.insert(state_->confirm_answers.end(), confirms.begin(), confirms.end());
  state_->shutdown_answers.insert(state_->shutdown_answers.end(), shutdowns.begin(), shutdowns.end());
  return std::nullopt;
}

ProgramRunner ScriptedShell::shutdown_runner() const {
  // Captures the State and not `this`, so the runner may outlive the ScriptedShell. The program
  // and its arguments are ignored: each run counts as one shutdown request.
  return [state = state_](const std::string&, const std::vector<std::string>&) {
    std::lock_guard lock(state->mutex);
    state->shutdown_requests += 1;
    fs::ProcessOutput outcome;  // exit code 0: accepted
    if (!state->shutdown_answers.empty()) {
      outcome = state->shutdown_answers.front();
      state->shutdown_answers.pop_front();
    }
    return fs::Result<fs::ProcessOutput>(outcome);
  };
}

// Copies everything under one lock, so records and counts belong to the same moment, and takes
// nothing from the queues.
json ScriptedShell::report() const {
  std::lock_guard lock(state_->mutex);
  json out;
  out["messages"] = state_->messages;
  out["confirms"] = state_->confirms;
  out["folderPicks"] = state_->folder_picks;
  out["opened"] = state_->opened;
  out["revealed"] = state_->revealed;
  out["shutdowns"] = state_->shutdown_requests;
  // Answers not yet used: after two queued confirms and one question, "confirms" holds one record
  // and this count for confirm is 1.
  out["pending"]["pickFolder"] = state_->folder_answers.size();
  out["pending"]["confirm"] = state_->confirm_answers.size();
  out["pending"]["shutdown"] = state_->shutdown_answers.size();
  out["window"]["title"] = state_->title;
  if (state_->theme) {
    out["window"]["theme"] = *state_->theme == Theme::kDark ? "dark" : "light";
  } else {
    out["window"]["theme"] = nullptr;
  }
  return out;
}

}  // namespace vellamir::shell
