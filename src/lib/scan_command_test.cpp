// The scan command through the dispatcher: arguments, the guard, the thread
// count, plan storage and cancellation.
#include "lib/scan_command.h"

#include <mutex>

#include <gtest/gtest.h>

#include "lib/core.h"
#include "scan/scan_test_util.h"

namespace vellamir {
namespace {

using testing::TempDir;

// Arguments for a scan of "src" into "dst". A null threads is sent as null, while a discarded one
// leaves the key out, so both forms of "not given" can be tested.
nlohmann::ordered_json scan_args(const TempDir& t, uint64_t op_id, nlohmann::ordered_json threads = 2) {
  nlohmann::ordered_json args = {{"source", t.at("src")},
                                 {"target", t.at("dst")},
                                 {"scope", {{"folders", {"Assets"}}, {"includeRootFiles", true}}},
                                 {"opId", op_id}};
  if (!threads.is_discarded()) args["threads"] = threads;
  return args;
}

// Runs a whole dispatcher over a small tree with two files in Assets. The member order matters: d_
// is declared last and so destroyed first, while the mutex, the events and the hook that its
// callback uses still exist.
class ScanCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { scan::testutil::build_tree(t_, "src", {"Assets/a:1", "Assets/B/c:2"}); }

  // Events reach the sink on the scan's threads.
  void on_event(const std::string& name, const nlohmann::ordered_json& payload) {
    std::function<void(const nlohmann::ordered_json&)> hook;
    {
      std::lock_guard lock(mutex_);
      events_.push_back(name + " " + payload.dump());
      // Copied under the lock and called after it is released. A hook may run commands that send
      // events of their own, and those would wait for the mutex if it were still held.
      hook = hook_;
    }
    if (hook) hook(payload);
  }

  TempDir t_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::function<void(const nlohmann::ordered_json&)> hook_;
  std::unique_ptr<Dispatcher> d_ = make_core_dispatcher(
      [this](const std::string& name, const nlohmann::ordered_json& payload) { on_event(name, payload); },
      [] { return 24u; });
};

// Plan ids count up from 1, and a second scan leaves the first plan in place.
TEST_F(ScanCommandTest, StoresPlansAndReturnsTheSummary) {
  auto first = d_->call_and_wait("scan", scan_args(t_, 1));
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value["planId"], 1);
  EXPECT_EQ(first.value["copy"]["files"], 2);
  EXPECT_EQ(first.value["scanThreads"], 2);
  EXPECT_EQ(first.value["source"], t_.at("src"));
  auto second = d_->call_and_wait("scan", scan_args(t_, 2));
  EXPECT_EQ(second.value["planId"], 2);
  EXPECT_EQ(d_->context().state->stored_plan_ids(), (std::vector<uint64_t>{1, 2}));
  // The plan holds one transfer for each of the two files in the tree.
  auto plan = d_->context().state->take_plan(1);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->transfers.size(), 2u);
  // The guard has to be free by the time the caller has its answer.
  EXPECT_FALSE(d_->context().state->busy());
}

TEST_F(ScanCommandTest, ThreadCount) {
  // With 24 processors reported, null and a missing value both give 16 threads. Numbers are
  // brought into range: 0 and -5 become 1, and 100 becomes 32.
  const std::vector<std::pair<nlohmann::ordered_json, int>> cases = {
      {0, 1},    {-5, 1},       {1, 1},
      {100, 32}, {nullptr, 16}, {nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded), 16}};
  uint64_t op = 1;
  for (const auto& [threads, expected] : cases) {
    // Every scan gets an operation id of its own.
    auto r = d_->call_and_wait("scan", scan_args(t_, op++, threads));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["scanThreads"], expected) << threads.dump();
  }
}

// A missing opId and a fractional thread count are both refused before an operation begins.
TEST_F(ScanCommandTest, ArgumentErrorsTouchNothing) {
  auto args = scan_args(t_, 1);
  args.erase("opId");
  auto r = d_->call_and_wait("scan", args);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("opId"), std::string::npos) << r.error;
  EXPECT_FALSE(d_->context().state->busy());
  args = scan_args(t_, 1, 2.5);
  EXPECT_FALSE(d_->call_and_wait("scan", args).ok);
  // The same id still works afterwards, as the refused calls didn't use it up.
  EXPECT_TRUE(d_->call_and_wait("scan", scan_args(t_, 1)).ok);
}

// Unlike the argument errors, this failure comes after the operation has begun: a blank source is
// a valid string to the reader, and the message is about choosing a folder.
TEST_F(ScanCommandTest, FailuresReleaseTheGuardAndStoreNothing) {
  auto args = scan_args(t_, 1);
  args["source"] = "  ";
  auto r = d_->call_and_wait("scan", args);
  EXPECT_EQ(r.error, "Please choose a source folder.");
  EXPECT_FALSE(d_->context().state->busy());
  EXPECT_TRUE(d_->context().state->stored_plan_ids().empty());
}

// A cancel that arrives before its scan ends that scan whatever the trees
// hold, including trees where the walk meets no entry to stop at.
TEST_F(ScanCommandTest, CancelSentBeforeTheScanBegins) {
  struct Case {
    const char* name;
    std::vector<std::string> source;  // below "source-<name>"; the target is "dst"
  };
  // The last three trees have nothing to scan within the scope: no entries, folders outside the
  // scope, or a scope folder that is empty.
  const std::vector<Case> cases = {
      {"with-entries", {"Assets/a:1", "Assets/B/c:2"}},
      {"empty", {}},
      {"no-scope-folders", {"Library/x:1", "Tools/"}},
      {"empty-scope-folder", {"Assets/"}},
  };
  uint64_t op = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = std::string("source-") + c.name;
    // Made explicitly, because the "empty" case has no entries from which build_tree could create
    // the folder.
    t_.mkdir(base);
    scan::testutil::build_tree(t_, base, c.source);
    auto args = scan_args(t_, op);
    args["source"] = t_.at(base);
    // Without root files the scope comes down to the Assets folder.
    args["scope"]["includeRootFiles"] = false;
    // No operation is running yet, so the cancel has to be remembered by its id until the scan
    // with that id begins.
    EXPECT_TRUE(d_->call_and_wait("cancel_operation", {{"opId", op}}).ok);
    auto r = d_->call_and_wait("scan", args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Cancelled");
    EXPECT_TRUE(r.cancelled());
    EXPECT_TRUE(d_->context().state->stored_plan_ids().empty());
    EXPECT_FALSE(d_->context().state->busy());
    // The next operation, with another id, runs normally.
    args["opId"] = op + 1;
    // Shows that the remembered cancel ended one scan and doesn't carry over to the next.
    auto next = d_->call_and_wait("scan", args);
    EXPECT_TRUE(next.ok) << next.error;
    // The successful scan stored a plan, which would make the next case's check for an empty store
    // fail.
    d_->context().state->discard_plans(d_->context().state->stored_plan_ids());
    // Each case uses two ids, 7 and 8 for the first and 9 and 10 for the second, so no cancelled
    // id comes back.
    op += 2;
  }
}

// While the scan runs (its first event has left): a second scan is refused,
// and cancel_operation with the scan's id ends it.
TEST_F(ScanCommandTest, CancelWhileRunning) {
  CommandOutcome refused;
  // Set before the scan starts, and run from inside its event callback, so the scan can't get past
  // its first event until both commands have been answered.
  hook_ = [&](const nlohmann::ordered_json& payload) {
    // Lets later progress events pass, so the two commands are sent at the first event of the
    // source walk.
    if (payload["phase"] != "source" || payload["entries"] != 0) return;
    refused = d_->call_and_wait("scan", scan_args(t_, 4));
    d_->call_and_wait("cancel_operation", {{"opId", 3}});
  };
  // The hook has filled refused by the time this call returns.
  auto r = d_->call_and_wait("scan", scan_args(t_, 3));
  EXPECT_EQ(refused.error, "Another scan or sync is already running.");
  EXPECT_EQ(r.error, "Cancelled");
  EXPECT_TRUE(r.cancelled());
  // Being turned away because another operation runs is an ordinary failure, not a cancellation.
  EXPECT_FALSE(refused.cancelled());
  EXPECT_TRUE(d_->context().state->stored_plan_ids().empty());
  EXPECT_FALSE(d_->context().state->busy());
  // on_event writes the list under this mutex, so reading it takes the same lock.
  std::lock_guard lock(mutex_);
  EXPECT_EQ(events_.front(), R"(scan-progress {"opId":3,"phase":"source","entries":0})");
}

}  // namespace
}  // namespace vellamir
