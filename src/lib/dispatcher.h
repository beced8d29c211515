// The one command dispatcher. The window shell, the test bridge and the
// command-line tool are thin transports over it: they hand it a command
// name and JSON arguments and receive one JSON value or one message.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/event_sink.h"
#include "lib/app_state.h"
#include "lib/blocking_pool.h"
#include "lib/thread_count.h"

namespace vellamir {

// What kind of failure an answer is, where its caller acts on more than
// the sentence. The page's transports carry it beside the sentence.
inline constexpr const char* kCancelledFailure = "cancelled";  // a scan ended by cancel_operation
// Another sync or undo, in this process or another, holds the target.
inline constexpr const char* kTargetBusyFailure = "targetBusy";

// A command's answer: a JSON value, or a sentence for the user and, where
// the caller must tell it apart, its kind (empty otherwise).
struct CommandOutcome {
  bool ok = true;
  nlohmann::ordered_json value;
  std::string error;
  std::string kind;

  static CommandOutcome success(nlohmann::ordered_json v) { return {true, std::move(v), {}, {}}; }
  static CommandOutcome failure(std::string message, std::string kind = {}) {
    return {false, nullptr, std::move(message), std::move(kind)};
  }
  bool cancelled() const { return !ok && kind == kCancelledFailure; }
};

using Completion = std::function<void(CommandOutcome)>;

// What command code may use besides its arguments.
struct CommandContext {
  std::shared_ptr<AppState> state;
  EventSink events;             // sends an event to every listener
  ProcessorCounter processors;  // the machine's processor count
};

// A command's quick steps (argument reading, guard, plan, thread count) run
// on the calling thread and yield either the answer or a body that runs on
// a blocking worker.
struct Prepared {
  std::optional<CommandOutcome> answer;
  std::function<CommandOutcome()> body;

  static Prepared now(CommandOutcome outcome) { return {std::move(outcome), {}}; }
  static Prepared later(std::function<CommandOutcome()> b) { return {std::nullopt, std::move(b)}; }
};

enum class CommandThread {
  kCaller,    // short: answered on the thread that called
  kBlocking,  // the body runs on the blocking pool
};

using CommandFunction = std::function<Prepared(const nlohmann::ordered_json& args, const CommandContext&)>;

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<AppState> state, EventSink events,
             ProcessorCounter processors = system_processor_counter());
  ~Dispatcher();

  void add(std::string name, CommandThread thread, CommandFunction function);

  bool handles(std::string_view name) const;
  bool answers_on_caller(std::string_view name) const;

  // Runs a command. A short command (and any argument error) completes
  // before call() returns, on the calling thread; a body completes on a
  // blocking worker. An unknown name, or `args` that are neither an object
  // nor null (no arguments), completes at once with a message; a command
  // always receives an object.
  void call(const std::string& name, const nlohmann::ordered_json& args, Completion done);
  // call() and wait for the outcome.
  CommandOutcome call_and_wait(const std::string& name, const nlohmann::ordered_json& args);

  const CommandContext& context() const { return context_; }

 private:
  struct Entry {
    CommandThread thread;
    CommandFunction function;
  };
  CommandContext context_;
  std::map<std::string, Entry, std::less<>> commands_;
  std::unique_ptr<BlockingPool> pool_;
};

// Compact JSON text; invalid UTF-8 in strings becomes U+FFFD instead of
// failing.
std::string to_json_text(const nlohmann::ordered_json& value);

}  // namespace vellamir
