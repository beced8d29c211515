/*
 * Looks a command up by name, checks the shape of its arguments and runs its function on the
 * calling thread. The function returns either a finished answer, passed to the completion at once,
 * or a body, which goes to the blocking pool together with the completion.
 */
#include "lib/dispatcher.h"

#include <future>

namespace vellamir {

Dispatcher::Dispatcher(std::shared_ptr<AppState> state, EventSink events, ProcessorCounter processors)
    : context_{std::move(state), std::move(events), std::move(processors)}, pool_(std::make_unique<BlockingPool>()) {}

// The pool joins its threads before the commands they run are destroyed.
Dispatcher::~Dispatcher() { pool_.reset(); }

void Dispatcher::add(std::string name, CommandThread thread, CommandFunction function) {
  // Adding a name again replaces its entry. The map has no lock, so commands must be added before
  // other threads start calling.
  commands_[std::move(name)] = Entry{thread, std::move(function)};
}

bool Dispatcher::handles(std::string_view name) const { return commands_.find(name) != commands_.end(); }

// Reports the thread declared in add(); call() does not consult it and goes by what the function
// returns. An unknown name gives false.
bool Dispatcher::answers_on_caller(std::string_view name) const {
  auto it = commands_.find(name);
  return it != commands_.end() && it->second.thread == CommandThread::kCaller;
}

void Dispatcher::call(const std::string& name, const nlohmann::ordered_json& args, Completion done) {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    done(CommandOutcome::failure("Unknown command `" + name + "`."));
    return;
  }
  // One rule for every command: the arguments are one JSON object, and null
  // (or none sent) stands for an empty one.
  static const nlohmann::ordered_json kNoArguments = nlohmann::ordered_json::object();
  if (!args.is_object() && !args.is_null()) {
    done(CommandOutcome::failure("Invalid arguments for command `" + name + "`: expected a JSON object."));
    return;
  }
  Prepared prepared = it->second.function(args.is_null() ? kNoArguments : args, context_);
  if (prepared.answer) {
    done(std::move(*prepared.answer));
    return;
  }
  // call() may return before the body runs, so a body must own what it needs and not refer to
  // `args`.
  pool_->submit([body = std::move(prepared.body), done = std::move(done)]() mutable { done(body()); });
}

CommandOutcome Dispatcher::call_and_wait(const std::string& name, const nlohmann::ordered_json& args) {
  std::promise<CommandOutcome> promise;
  auto future = promise.get_future();
  // The completion may run inside call() or later on a worker; the future covers both.
  call(name, args, [&promise](CommandOutcome outcome) { promise.set_value(std::move(outcome)); });
  return future.get();
}

std::string to_json_text(const nlohmann::ordered_json& value) {
  // -1 selects compact output and false leaves non-ASCII text unescaped. The default error handler
  // would throw on invalid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vellamir
