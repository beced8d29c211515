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
  d->call("default_scope", object(), [&](CommandOutcome o) {
    answered_on = std::this_thread::get_id();
    outcome = std::move(o);
  });
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  EXPECT_EQ(to_json_text(outcome.value),
            R"({"includeRootFiles":true,"folders":["Assets","Packages","ProjectSettings"]})");
  EXPECT_EQ(to_json_text(d->call_and_wait("thread_info", object()).value),
            R"({"logicalCpus":8,"autoThreads":8,"maxThreads":32})");
}

TEST(DispatcherTest, BodiesRunOnTheBlockingPoolAndUnknownNamesFail) {
  auto d = make_core_dispatcher(nullptr);
  d->add("slow", CommandThread::kBlocking, [](const nlohmann::ordered_json&, const CommandContext&) {
    return Prepared::later([] {
      return CommandOutcome::success(std::hash<std::thread::id>()(std::this_thread::get_id()) != 0);
    });
  });
  std::thread::id caller = std::this_thread::get_id();
  std::promise<std::thread::id> where;
  d->call("slow", object(), [&](CommandOutcome) { where.set_value(std::this_thread::get_id()); });
  EXPECT_NE(where.get_future().get(), caller);

  auto unknown = d->call_and_wait("format_disk", object());
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Unknown command `format_disk`.");
  EXPECT_FALSE(d->handles("format_disk"));
}

TEST(DispatcherTest, InvalidUtf8IsWrittenAsReplacementCharacter) {
  nlohmann::ordered_json value = std::string("a\xFF" "b");
  EXPECT_EQ(to_json_text(value), "\"a\xEF\xBF\xBD" "b\"");
}

}  // namespace
}  // namespace vellamir
