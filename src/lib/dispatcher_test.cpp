/*
 * Drives a dispatcher holding all core commands and checks on which thread commands complete and
 * what exact text they answer. Where thread_info is compared, the processor counter is a lambda
 * returning 8, so the expected text does not depend on the machine. Most checks go through
 * call_and_wait(), which blocks until the answer is there; the two thread checks use call() with
 * their own completion.
 */
#include "lib/dispatcher.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "lib/core.h"

namespace vellamir {
namespace {

nlohmann::ordered_json object() { return nlohmann::ordered_json::object(); }

TEST(DispatcherTest, ShortCommandsAnswerOnTheCallingThread) {
  auto d = make_core_dispatcher(nullptr, [] { return 8u; });
  for (const char* name : {"default_scope", "thread_info", "discard_plans", "cancel_operation"})
    EXPECT_TRUE(d->answers_on_caller(name)) << name;

  std::thread::id answered_on;
  CommandOutcome outcome;
  // The completion writes to locals that are read straight after call(), without any waiting. That
  // works only because a short command completes before call() returns.
  d->call("default_scope", object(), [&](CommandOutcome o) {
    answered_on = std::this_thread::get_id();
    outcome = std::move(o);
  });
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  // Comparing text also pins the order of the members, because ordered_json keeps them in
  // insertion order.
  EXPECT_EQ(to_json_text(outcome.value),
            R"({"includeRootFiles":true,"folders":["Assets","Packages","ProjectSettings"]})");
  EXPECT_EQ(to_json_text(d->call_and_wait("thread_info", object()).value),
            R"({"logicalCpus":8,"autoThreads":8,"maxThreads":32})");
}

TEST(DispatcherTest, BodiesRunOnTheBlockingPoolAndUnknownNamesFail) {
  auto d = make_core_dispatcher(nullptr);
  // The command is not slow; returning Prepared::later is what sends its body to the pool.
  d->add("slow", CommandThread::kBlocking, [](const nlohmann::ordered_json&, const CommandContext&) {
    return Prepared::later(
        [] { return CommandOutcome::success(std::hash<std::thread::id>()(std::this_thread::get_id()) != 0); });
  });
  std::thread::id caller = std::this_thread::get_id();
  std::promise<std::thread::id> where;
  // The thread is recorded in the completion, which runs on the same worker straight after the
  // body. Waiting on the future keeps the test from finishing before that.
  d->call("slow", object(), [&](CommandOutcome) { where.set_value(std::this_thread::get_id()); });
  EXPECT_NE(where.get_future().get(), caller);

  auto unknown = d->call_and_wait("format_disk", object());
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Unknown command `format_disk`.");
  // Asking for an unknown name must not have created an entry for it.
  EXPECT_FALSE(d->handles("format_disk"));
}

// "ok <json>" or "err <message>".
std::string call(Dispatcher& d, const std::string& name, const std::string& args_json) {
  // parse() throws on malformed text, so `args_json` must be valid JSON even in the cases that
  // expect a refusal.
  CommandOutcome out = d.call_and_wait(name, nlohmann::ordered_json::parse(args_json));
  return out.ok ? "ok " + to_json_text(out.value) : "err " + out.error;
}

// Arguments are one JSON object for every command; null stands for none,
// so a required argument is then missing, not of the wrong type.
TEST(DispatcherTest, OneRuleForTheArgumentsOfEveryCommand) {
  auto d = make_core_dispatcher(nullptr, [] { return 8u; });
  // These names must all be registered, or the answer would be the unknown-command sentence. The
  // refusal happens before a command's function is called, so shutdown_system and clear_kept_runs
  // can be listed here without acting.
  const char* commands[] = {
      "default_scope", "thread_info",      "discard_plans",   "cancel_operation", "inspect_project", "scan",
      "run_sync",      "prepare_settings", "backup_settings", "shutdown_system",  "store.load",      "store.set",
      "list_runs",     "preview_undo",     "undo_run",        "kept_space",       "clear_kept_runs"};
  for (const char* name : commands) {
    // The last text shows that an array is not unwrapped, even when it holds exactly one object.
    for (const char* args : {"5", "\"x\"", "[]", "true", "[{}]"})
      EXPECT_EQ(call(*d, name, args),
                "err Invalid arguments for command `" + std::string(name) + "`: expected a JSON object.")
          << name << " " << args;
  }
  // Null reaches each command as an empty object. Commands without required keys therefore
  // succeed, and the others name the first required key they read, because only the first error is
  // kept.
  struct Case {
    const char* name;
    const char* expected;
  } with_null[] = {
      {"default_scope", R"(ok {"includeRootFiles":true,"folders":["Assets","Packages","ProjectSettings"]})"},
      {"thread_info", R"(ok {"logicalCpus":8,"autoThreads":8,"maxThreads":32})"},
      {"scan", "err Invalid argument `source` for command `scan`: missing required key."},
      {"run_sync", "err Invalid argument `planId` for command `run_sync`: missing required key."},
      {"list_runs", "err Invalid argument `target` for command `list_runs`: missing required key."},
      {"preview_undo", "err Invalid argument `target` for command `preview_undo`: missing required key."},
      {"undo_run", "err Invalid argument `target` for command `undo_run`: missing required key."},
      {"inspect_project", "err Invalid argument `path` for command `inspect_project`: missing required key."},
      {"cancel_operation", "err Invalid argument `opId` for command `cancel_operation`: missing required key."},
      {"discard_plans", "err Invalid argument `planIds` for command `discard_plans`: missing required key."},
      {"store.load", "err Invalid argument `path` for command `store.load`: missing required key."},
  };
  for (const Case& c : with_null) EXPECT_EQ(call(*d, c.name, "null"), c.expected) << c.name;
}

// A NUL byte in any path argument is refused the same way before the path
// reaches the file system or a comparison.
TEST(DispatcherTest, APathWithANulByteIsRefusedByEveryCommand) {
  auto d = make_core_dispatcher(nullptr, [] { return 8u; });
  // The rest of a scan request, without the outer braces. Each scan case joins it to its two
  // paths, so that the NUL is the only thing wrong with the request.
  const std::string kScope = R"("scope":{"folders":["Assets"],"includeRootFiles":true},"opId":1)";
  struct Case {
    const char* name;
    std::string args;
    const char* argument;
  } cases[] = {
      {"inspect_project", R"({"path":"/tmp\u0000"})", "path"},
      {"inspect_project", R"({"path":"\u0000"})", "path"},
      {"inspect_project", R"({"path":"/tmp/a\u0000b"})", "path"},
      {"scan", R"({"source":"/tmp\u0000",)" + std::string(R"("target":"/var/x",)") + kScope + "}", "source"},
      {"scan", R"({"source":"/tmp","target":"/var/x\u0000",)" + kScope + "}", "target"},
      {"store.load", R"({"path":"settings.json\u0000"})", "path"},
      {"store.get", R"({"path":"\u0000","key":"k"})", "path"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(*d, c.name, c.args), "err Invalid argument `" + std::string(c.argument) + "` for command `" +
                                            c.name + "`: a path cannot contain a NUL character.")
        << c.args;
  // The next request is answered as usual: nothing was taken or kept.
  EXPECT_EQ(call(*d, "inspect_project", R"({"path":""})").substr(0, 3), "ok ");
}

TEST(DispatcherTest, InvalidUtf8IsWrittenAsReplacementCharacter) {
  // The byte FF never occurs in valid UTF-8. The literal is split because b is a hex digit and
  // would otherwise be read as part of the escape.
  nlohmann::ordered_json value = std::string(
      "a\xFF"
      "b");
  // The one bad byte becomes the three bytes EF BF BD, the UTF-8 form of U+FFFD, while its
  // neighbours a and b stay as they were.
  EXPECT_EQ(to_json_text(value),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

}  // namespace
}  // namespace vellamir
