// Kept runs and undo through the dispatcher, on real folders: what is in no
// scope, pruning, the setting off, and the bad input a target can hold.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "lib/core.h"
#include "sync/kept_runs.h"
#include "sync/undo.h"
#include "testing/child_process.h"
#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

namespace stdfs = std::filesystem;
using json = nlohmann::ordered_json;

class UndoCommandTest : public ::testing::Test {
 protected:
  std::unique_ptr<Dispatcher> d_ = make_core_dispatcher(nullptr);
  testing::TempDir dir_;
  uint64_t op_ = 0;

  CommandOutcome scan() {
    json scope = {{"folders", {"Assets"}}, {"includeRootFiles", true}};
    return d_->call_and_wait(
        "scan", {{"source", dir_.at("src")}, {"target", dir_.at("dst")}, {"scope", scope}, {"opId", ++op_}});
  }
  json sync(json extra = json::object()) {
    CommandOutcome plan = scan();
    EXPECT_TRUE(plan.ok) << plan.error;
    json args = {{"planId", plan.value["planId"]}, {"opId", ++op_}};
    args.update(extra);
    CommandOutcome run = d_->call_and_wait("run_sync", args);
    EXPECT_TRUE(run.ok) << run.error;
    return run.value;
  }
  CommandOutcome call(const char* name, json args) {
    args["target"] = dir_.at("dst");
    if (std::string(name) == "undo_run") args["opId"] = ++op_;
    return d_->call_and_wait(name, args);
  }
  std::vector<std::string> run_ids() {
    CommandOutcome listed = call("list_runs", json::object());
    EXPECT_TRUE(listed.ok) << listed.error;
    std::vector<std::string> ids;
    for (const auto& run : listed.value["runs"]) ids.push_back(run["id"]);
    return ids;
  }
  // One sync that changes a.txt.
  json change_and_sync(int n, json extra = json::object()) {
    dir_.write("src/Assets/a.txt", "version " + std::to_string(n));
    dir_.set_mtime("src/Assets/a.txt", 1'600'000'000 + n * 10);
    return sync(extra);
  }
};

TEST_F(UndoCommandTest, TheKeepFolderIsInNoPlanAndASourceOneIsWarnedAbout) {
  dir_.write("src/Assets/a.txt", "a");
  dir_.write("src/.vellamir/runs/x/journal", "the source's own");
  dir_.write("dst/.vellamir/runs/y/journal", "the target's own");
  dir_.write("dst/.VELLAMIR", "");  // a file of that name in other case, on a drive that tells cases apart
  CommandOutcome plan = scan();
  ASSERT_TRUE(plan.ok) << plan.error;
  for (const auto& entry : plan.value["entries"])
    EXPECT_EQ(entry.dump().find("ellamir"), std::string::npos) << entry.dump();
  EXPECT_EQ(plan.value["totalEntries"], 1);
  bool warned = false;
  for (const auto& w : plan.value["warnings"])
    warned = warned || w.get<std::string>().find(".vellamir") != std::string::npos;
  EXPECT_TRUE(warned) << plan.value["warnings"].dump();

  json scope = {{"folders", {".vellamir"}}, {"includeRootFiles", true}};
  CommandOutcome refused = d_->call_and_wait(
      "scan", {{"source", dir_.at("src")}, {"target", dir_.at("dst")}, {"scope", scope}, {"opId", 99}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            "\".vellamir\" is where Vellamir keeps what syncs replace or delete and can never be synced.");

  CommandOutcome inspected = d_->call_and_wait("inspect_project", {{"path", dir_.at("dst/.vellamir/..")}});
  dir_.mkdir("only");
  dir_.mkdir("only/.vellamir");
  inspected = d_->call_and_wait("inspect_project", {{"path", dir_.at("only")}});
  ASSERT_TRUE(inspected.ok) << inspected.error;
  EXPECT_EQ(inspected.value["isEmpty"], true) << "kept runs counted as content";
}

TEST_F(UndoCommandTest, KeepingOffKeepsNothing) {
  dir_.write("dst/Assets/old.txt", "old");
  dir_.write("src/Assets/a.txt", "a");
  json run = sync({{"keep", false}});
  EXPECT_TRUE(run["keptRun"].is_null());
  EXPECT_FALSE(dir_.exists("dst/.vellamir"));
  EXPECT_FALSE(dir_.exists("dst/Assets/old.txt"));
  CommandOutcome undone = call("undo_run", json::object());
  ASSERT_FALSE(undone.ok);
  EXPECT_EQ(undone.kind, "nothingToUndo");
}

// At the start of each sync: the newest runs up to the count, none older
// than the days, none that was undone.
TEST_F(UndoCommandTest, PruningKeepsExactlyTheLimits) {
  dir_.mkdir("dst");
  for (int n = 0; n < 5; ++n) change_and_sync(n, {{"keepRuns", 3}});
  std::vector<std::string> ids = run_ids();
  ASSERT_EQ(ids.size(), 3u);
  sync({{"keepRuns", 3}});  // nothing to do: no run that would push one out
  ASSERT_EQ(run_ids(), ids);

  // A run from long ago goes at the next sync; the undone run too.
  dir_.write("dst/.vellamir/runs/20200101T000000000Z-abcdef/journal",
             R"({"kind":"run","version":1,"id":"20200101T000000000Z-abcdef","runKind":"sync","started":1577836800000})"
             "\n");
  ASSERT_EQ(run_ids().size(), 4u);
  CommandOutcome undone = call("undo_run", json::object());
  ASSERT_TRUE(undone.ok) << undone.error;
  ASSERT_EQ(run_ids().size(), 5u);
  change_and_sync(10, {{"keepRuns", 3}, {"keepDays", 30}});
  std::vector<std::string> left = run_ids();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0], ids[1]);
  EXPECT_EQ(left[1], undone.value["undoRunId"]);
  for (const std::string& id : left) EXPECT_NE(id, undone.value["runId"]) << "the undone run stayed";

  // Limits out of range are refused, not clamped.
  CommandOutcome plan = scan();
  CommandOutcome bad =
      d_->call_and_wait("run_sync", {{"planId", plan.value["planId"]}, {"opId", ++op_}, {"keepRuns", 0}});
  EXPECT_FALSE(bad.ok);
}

TEST_F(UndoCommandTest, BadInputGetsAClearErrorAndLosesNothing) {
  dir_.write("dst/Assets/old.txt", "old");
  dir_.write("src/Assets/a.txt", "a");
  json run = sync();
  const std::string id = run["keptRun"];

  // A run that is not kept.
  CommandOutcome missing = call("undo_run", {{"runId", "20261216T000000000Z-000000"}});
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "There is no kept run \"20261216T000000000Z-000000\" in \"" + dir_.at("dst") + "\".");
  EXPECT_FALSE(call("preview_undo", {{"runId", "../../etc"}}).ok);

  // A damaged line: reported, the rest used.
  const std::string journal = dir_.at("dst/.vellamir/runs/" + id + "/journal");
  {
    std::ofstream out(journal, std::ios::app);
    out << "{\"kind\":\"fileDeleted\",\"path\":\"../outside\",\"kept\":\"files/x\"}\n{not json\n";
  }
  CommandOutcome preview = call("preview_undo", json::object());
  ASSERT_TRUE(preview.ok) << preview.error;
  ASSERT_EQ(preview.value["damagedLines"].size(), 2u) << preview.value.dump();
  CommandOutcome undone = call("undo_run", json::object());
  ASSERT_TRUE(undone.ok) << undone.error;
  EXPECT_EQ(undone.value["damagedLines"].size(), 2u);
  EXPECT_EQ(dir_.read("dst/Assets/old.txt"), "old");
  EXPECT_FALSE(dir_.exists("dst/Assets/a.txt"));

  // A kind this version does not know: undo refuses rather than guess.
  {
    std::ofstream out(dir_.at("dst/.vellamir/runs/" + undone.value["undoRunId"].get<std::string>() + "/journal"),
                      std::ios::app);
    out << R"({"kind":"fileLinked","path":"Assets/a.txt","to":"Assets/b.txt"})"
        << "\n";
  }
  CommandOutcome unknown = call("undo_run", json::object());
  ASSERT_FALSE(unknown.ok);
  EXPECT_NE(unknown.error.find("fileLinked"), std::string::npos) << unknown.error;
  EXPECT_EQ(dir_.read("dst/Assets/old.txt"), "old");
}

// Progress goes out as `undo-progress` events of the operation; a cancel
// stops between steps, and undoing the same run again finishes the work.
TEST_F(UndoCommandTest, UndoReportsItsStepsAndACancelledOneIsFinishedByTheNext) {
  dir_.write("dst/Assets/old1.txt", "old one");
  dir_.write("dst/Assets/old2.txt", "old two");
  dir_.write("dst/Assets/a.txt", "before");
  dir_.write("src/Assets/a.txt", "after, longer");
  dir_.write("src/Assets/new.txt", "new");
  const std::string synced = sync()["keptRun"];

  // Cancelled after two steps (the copies, journalled last): a restored file
  // must not be taken for the run's own when the undo is finished later.
  std::atomic<bool> cancel{false};
  std::vector<json> seen;
  sync::UndoReporting reporting;
  reporting.op_id = 7;
  reporting.period = std::chrono::milliseconds(0);  // every step
  reporting.events = [&](const std::string& name, const json& payload) {
    EXPECT_EQ(name, sync::kUndoProgressEvent);
    seen.push_back(payload);
    if (payload["stepsDone"] == 2) cancel = true;
  };
  sync::UndoResult cut = sync::execute_undo({dir_.at("dst"), ""}, cancel, reporting);
  ASSERT_TRUE(cut.message.empty()) << cut.message;
  EXPECT_EQ(cut.run_id, synced);
  EXPECT_EQ(cut.done.size(), 2u);
  ASSERT_FALSE(cut.errors.empty());
  EXPECT_EQ(cut.errors.back().message, "Undo cancelled: run it again to finish");
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), json({{"opId", 7}, {"stepsDone", 0}, {"stepsTotal", 4}, {"path", ""}}));
  EXPECT_EQ(seen.back()["stepsDone"], 2);
  EXPECT_EQ(seen.back()["path"], "");

  // Through the dispatcher: the same run is chosen again and finished.
  std::mutex mutex;
  std::vector<json> events;
  auto d = make_core_dispatcher([&](const std::string& name, const json& payload) {
    std::lock_guard<std::mutex> lock(mutex);
    if (name == sync::kUndoProgressEvent) events.push_back(payload);
  });
  CommandOutcome undone = d->call_and_wait("undo_run", {{"target", dir_.at("dst")}, {"opId", 41}});
  ASSERT_TRUE(undone.ok) << undone.error;
  EXPECT_EQ(undone.value["runId"], synced);
  EXPECT_TRUE(undone.value["errors"].empty()) << undone.value.dump(1);
  EXPECT_EQ(dir_.read("dst/Assets/old1.txt"), "old one");
  EXPECT_EQ(dir_.read("dst/Assets/old2.txt"), "old two");
  EXPECT_EQ(dir_.read("dst/Assets/a.txt"), "before");
  EXPECT_FALSE(dir_.exists("dst/Assets/new.txt"));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(events.size(), 2u);
  uint64_t done = 0;
  for (const json& e : events) {
    EXPECT_EQ(e["opId"], 41);
    EXPECT_EQ(e["stepsTotal"], 4);
    EXPECT_GE(e["stepsDone"].get<uint64_t>(), done);
    done = e["stepsDone"];
  }
  EXPECT_EQ(events.back()["stepsDone"], 4);
}

// `.vellamir` a file, or a link to elsewhere: the sync refuses before it
// changes anything, and nothing is written through the link.
TEST_F(UndoCommandTest, AKeepFolderThatIsAFileOrALinkIsRefused) {
  struct Case {
    const char* name;
    bool link;
  } cases[] = {{"a file", false}, {"a link", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir t;
    t.write("src/Assets/a.txt", "new");
    t.write("dst/Assets/old.txt", "old");
    t.mkdir("elsewhere");
    if (c.link)
      t.symlink("dst/.vellamir", t.at("elsewhere"));
    else
      t.write("dst/.vellamir", "a file");
    json scope = {{"folders", {"Assets"}}, {"includeRootFiles", true}};
    CommandOutcome plan = d_->call_and_wait(
        "scan", {{"source", t.at("src")}, {"target", t.at("dst")}, {"scope", scope}, {"opId", ++op_}});
    ASSERT_TRUE(plan.ok) << plan.error;
    CommandOutcome run = d_->call_and_wait("run_sync", {{"planId", plan.value["planId"]}, {"opId", ++op_}});
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_EQ(run.value["errorCount"], 1);
    const std::string message = run.value["errors"][0]["message"];
    EXPECT_NE(message.find(c.link ? "symbolic link" : "is a file"), std::string::npos) << message;
    EXPECT_EQ(t.read("dst/Assets/old.txt"), "old");
    EXPECT_FALSE(t.exists("dst/Assets/a.txt"));
    EXPECT_TRUE(stdfs::is_empty(t.at("elsewhere")));
    CommandOutcome listed = d_->call_and_wait("list_runs", {{"target", t.at("dst")}});
    ASSERT_FALSE(listed.ok);
    EXPECT_EQ(listed.error, message);
  }
}

// A target the user cannot write: every delete fails with its error and
// nothing is lost. Run in a child without root's override of permissions.
TEST_F(UndoCommandTest, AReadOnlyTargetLosesNothing) {
  dir_.write("dst/Assets/old.txt", "old");
  dir_.write("dst/Assets/changed.txt", "before");
  dir_.write("src/Assets/changed.txt", "after, longer");
  dir_.mkdir("dst/.vellamir");
  stdfs::permissions(dir_.at("dst/Assets"),
                     stdfs::perms::owner_write | stdfs::perms::group_write | stdfs::perms::others_write,
                     stdfs::perm_options::remove);
  const std::string out = dir_.at("result.json");
  // No thread of this process may live across the fork: one caught holding
  // a lock (its start-up, the allocator's) would leave the child waiting forever.
  d_.reset();
  int code = testing::run_in_child([&] {
    if (!testing::drop_dac_capabilities_for_process()) testing::end_child(4);
    auto d = make_core_dispatcher(nullptr);
    json scope = {{"folders", {"Assets"}}, {"includeRootFiles", true}};
    CommandOutcome plan = d->call_and_wait(
        "scan", {{"source", dir_.at("src")}, {"target", dir_.at("dst")}, {"scope", scope}, {"opId", 1}});
    if (!plan.ok) testing::end_child(2);
    CommandOutcome run = d->call_and_wait("run_sync", {{"planId", plan.value["planId"]}, {"opId", 2}});
    std::ofstream(out) << (run.ok ? run.value.dump() : run.error);
    testing::end_child(0);
  });
  stdfs::permissions(dir_.at("dst/Assets"), stdfs::perms::owner_write, stdfs::perm_options::add);
  if (code == 4) GTEST_SKIP() << "cannot drop the override of permission bits here";
  ASSERT_EQ(code, 0);
  const json result = json::parse(dir_.read("result.json"));
  EXPECT_EQ(result["errorCount"], 2) << result.dump(1);
  for (const auto& e : result["errors"])
    EXPECT_NE(e["message"].get<std::string>().find("Permission denied"), std::string::npos) << e.dump();
  EXPECT_EQ(dir_.read("dst/Assets/old.txt"), "old");
  EXPECT_EQ(dir_.read("dst/Assets/changed.txt"), "before");
}

}  // namespace
}  // namespace vellamir
