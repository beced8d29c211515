/*
 * Checks that a target has one lock however its path is written, that the commands changing a
 * target respect that lock, and that the log of outside runs stays bounded and readable. The lock
 * tests point `XDG_CONFIG_HOME` into their temporary directory, so that they do not contend with
 * the user's own locks. The log test works on its own folder and needs neither a lock nor a
 * dispatcher.
 */
#include "lib/target_lock.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "lib/core.h"
#include "lib/outside_runs.h"
#include "scan/sync_scope.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

// The same folder by other spellings is the same lock; another folder is not.
TEST(TargetLockTest, OneRunPerTargetHoweverItIsSpelled) {
  testing::TempDir dir;
  testing::ScopedEnv config("XDG_CONFIG_HOME", dir.at("config"));
  dir.mkdir("drive/backup");
  dir.mkdir("drive/other");
  dir.symlink("link", "drive");
  // A flock() lock belongs to the open file, not to the process, so a second attempt within this
  // same process is refused just as one from another process would be.
  auto held = lock_target(dir.at("drive/backup"));
  ASSERT_TRUE(held.ok()) << held.error().error;
  struct Case {
    std::string target;
    bool busy;
  };
  // A trailing slash, dot segments and a path through the link all lead to the held folder. A
  // sibling folder is free, and so is one that does not exist yet.
  const Case cases[] = {
      {dir.at("drive/backup"), true}, {dir.at("drive/backup/"), true}, {dir.at("drive/./other/../backup"), true},
      {dir.at("link/backup"), true},  {dir.at("drive/other"), false},  {dir.at("drive/not-yet"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto second = lock_target(c.target);
    if (c.busy) {
      ASSERT_FALSE(second.ok());
      EXPECT_EQ(second.error().kind, kTargetBusyFailure);
      EXPECT_NE(second.error().error.find("Another sync or undo is running on the target "), std::string::npos);
    } else {
      EXPECT_TRUE(second.ok()) << second.error().error;
    }
  }
  held.value().release();
  EXPECT_TRUE(lock_target(dir.at("link/backup")).ok());
}

// Everything that changes a target waits for the lock that another
// process would hold: a sync, an undo and clearing the kept runs.
TEST(TargetLockTest, TheCommandsThatChangeATargetAreRefusedWhileItIsHeld) {
  testing::TempDir dir;
  testing::ScopedEnv config("XDG_CONFIG_HOME", dir.at("config"));
  // Sizes differ, so each change shows whatever the times.
  dir.write("src/Assets/a.txt", "new!");
  dir.write("dst/Assets/a.txt", "old");
  auto d = make_core_dispatcher(nullptr);
  // Scans, then runs the plan. It uses two operation ids, `op` and `op + 1`, so the numbers passed
  // in are spaced apart. The scan has to succeed even while the target is locked; only the run is
  // refused.
  auto sync = [&](uint64_t op) {
    CommandOutcome scanned = d->call_and_wait("scan", {{"source", dir.at("src")},
                                                       {"target", dir.at("dst")},
                                                       {"scope", scan::scope_to_json(scan::default_scope())},
                                                       {"opId", op}});
    EXPECT_TRUE(scanned.ok) << scanned.error;
    return d->call_and_wait("run_sync", {{"planId", scanned.value["planId"]}, {"opId", op + 1}});
  };
  ASSERT_TRUE(sync(1).ok);  // something kept, to undo and to clear
  // Leaves a change waiting, so that a sync that slipped past the lock would show in the target.
  dir.write("src/Assets/a.txt", "newer");
  {
    auto held = lock_target(dir.at("dst"));
    ASSERT_TRUE(held.ok()) << held.error().error;
    struct Case {
      const char* name;
      std::function<CommandOutcome()> call;
    };
    const Case cases[] = {
        {"run_sync", [&] { return sync(10); }},
        {"undo_run",
         [&] {
           return d->call_and_wait("undo_run", {{"target", dir.at("dst")}, {"opId", 20}});
         }},
        {"clear_kept_runs",
         [&] {
           return d->call_and_wait("clear_kept_runs", {{"target", dir.at("dst")}, {"opId", 30}});
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      CommandOutcome refused = c.call();
      EXPECT_FALSE(refused.ok);
      EXPECT_EQ(refused.kind, kTargetBusyFailure) << refused.error;
      // "newer" here would mean that the sync ran, and "old" that the undo did. The kept runs
      // checked next would be missing if the clearing had gone through.
      EXPECT_EQ(dir.read("dst/Assets/a.txt"), "new!");
      EXPECT_TRUE(dir.exists("dst/.vellamir/runs"));
    }
  }
  // Each released the operation guard: with the lock gone they all run.
  CommandOutcome undone = d->call_and_wait("undo_run", {{"target", dir.at("dst")}, {"opId", 40}});
  EXPECT_TRUE(undone.ok) << undone.error;
  // The first sync kept "old" when it replaced it with "new!", and the undo puts it back.
  EXPECT_EQ(dir.read("dst/Assets/a.txt"), "old");
  EXPECT_TRUE(sync(50).ok);
  EXPECT_EQ(dir.read("dst/Assets/a.txt"), "newer");
}

TEST(OutsideRunsTest, KeepsTheNewestRunsAndPassesOverDamagedLines) {
  testing::TempDir dir;
  const std::string folder = dir.at("runs");
  EXPECT_FALSE(newest_outside_run(folder, "p-1").has_value());
  // Five more than the limit, so the runs numbered 1 to 5 must drop out and the oldest line left
  // is number 6.
  for (uint64_t i = 1; i <= kMaxOutsideRuns + 5; ++i) {
    OutsideRun run;
    run.finished_ms = i;
    // Odd numbers are synced and even ones held. The last number is the limit plus 5, so the
    // "synced" expected below holds only while the limit is even.
    run.kind = i % 2 ? OutsideRunKind::kSynced : OutsideRunKind::kHeld;
    ASSERT_EQ(append_outside_run(folder, "p-1", run), "");
  }
  std::string content = dir.read("runs/p-1.jsonl");
  EXPECT_EQ(static_cast<size_t>(std::count(content.begin(), content.end(), '\n')), kMaxOutsideRuns);
  EXPECT_EQ(content.rfind("{\"finishedAt\":6,", 0), 0u) << content.substr(0, 80);
  auto newest = newest_outside_run(folder, "p-1");
  ASSERT_TRUE(newest.has_value());
  EXPECT_EQ((*newest)["finishedAt"], kMaxOutsideRuns + 5);
  EXPECT_EQ((*newest)["outcome"], "synced");

  // A torn or foreign line is passed over, and dropped at the next append.
  dir.write("runs/p-1.jsonl", content + "{\"finishedAt\": 9");
  // The half-written last line is not valid JSON and has no line end, so the reader falls back to
  // the line before it.
  EXPECT_EQ((*newest_outside_run(folder, "p-1"))["finishedAt"], kMaxOutsideRuns + 5);
  OutsideRun held;
  held.kind = OutsideRunKind::kHeld;
  held.reason = kReasonMassDeletion;
  held.message = "Most of the target would go.";
  held.scheduled = true;
  ASSERT_EQ(append_outside_run(folder, "p-1", held), "");
  // The new record must be readable on its own, not joined to the torn text that stood at the end
  // of the file.
  EXPECT_EQ(*newest_outside_run(folder, "p-1"), outside_run_to_json(held));

  // Another project's id that cannot be a file name has a file of its own.
  ASSERT_EQ(append_outside_run(folder, "../p 1", held), "");
  EXPECT_TRUE(dir.exists("runs/" + project_file_key("../p 1") + ".jsonl"));
  EXPECT_EQ(project_file_key("../p 1").find('/'), std::string::npos);
  // Removing one project's log leaves the other's in place.
  EXPECT_EQ(remove_outside_runs(folder, "../p 1"), "");
  EXPECT_FALSE(newest_outside_run(folder, "../p 1").has_value());
  EXPECT_TRUE(newest_outside_run(folder, "p-1").has_value());
}

}  // namespace
}  // namespace vellamir
