#include "lib/target_lock.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "lib/outside_runs.h"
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
  auto held = lock_target(dir.at("drive/backup"));
  ASSERT_TRUE(held.ok()) << held.error().error;
  struct Case {
    std::string target;
    bool busy;
  };
  const Case cases[] = {
      {dir.at("drive/backup"), true},
      {dir.at("drive/backup/"), true},
      {dir.at("drive/./other/../backup"), true},
      {dir.at("link/backup"), true},
      {dir.at("drive/other"), false},
      {dir.at("drive/not-yet"), false},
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

TEST(OutsideRunsTest, KeepsTheNewestRunsAndPassesOverDamagedLines) {
  testing::TempDir dir;
  const std::string folder = dir.at("runs");
  EXPECT_FALSE(newest_outside_run(folder, "p-1").has_value());
  for (uint64_t i = 1; i <= kMaxOutsideRuns + 5; ++i) {
    OutsideRun run;
    run.finished_ms = i;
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
  EXPECT_EQ((*newest_outside_run(folder, "p-1"))["finishedAt"], kMaxOutsideRuns + 5);
  OutsideRun held;
  held.kind = OutsideRunKind::kHeld;
  held.reason = kReasonMassDeletion;
  held.message = "Most of the target would go.";
  held.scheduled = true;
  ASSERT_EQ(append_outside_run(folder, "p-1", held), "");
  EXPECT_EQ(*newest_outside_run(folder, "p-1"), outside_run_to_json(held));

  // Another project's id that cannot be a file name has a file of its own.
  ASSERT_EQ(append_outside_run(folder, "../p 1", held), "");
  EXPECT_TRUE(dir.exists("runs/" + project_file_key("../p 1") + ".jsonl"));
  EXPECT_EQ(project_file_key("../p 1").find('/'), std::string::npos);
  EXPECT_EQ(remove_outside_runs(folder, "../p 1"), "");
  EXPECT_FALSE(newest_outside_run(folder, "../p 1").has_value());
  EXPECT_TRUE(newest_outside_run(folder, "p-1").has_value());
}

}  // namespace
}  // namespace vellamir
