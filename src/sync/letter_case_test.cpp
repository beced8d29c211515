// Letter-case fixes against real temporary folders.
#include "sync/letter_case.h"

#include <regex>

#include <gtest/gtest.h>

#include "fsutil/fault_injection.h"
#include "fsutil/system_info.h"
#include "sync/sync_test_util.h"
#include "sync/temp_names.h"
#include "testing/temp_dir.h"

namespace vellamir::sync {
namespace {

using testing::TempDir;

// Runs fixes against one temporary target and keeps the plan, run state and failed set across
// calls, so a test can issue several fixes as one run would. The source path names no real folder,
// as the fixes need only the target. `target_` and `cancel_` are declared before `plan_` and
// `state_` because members are built in declaration order and those two use them.
class LetterCaseTest : public ::testing::Test {
 protected:
  LetterCaseTest() : plan_(test::make_plan("/nowhere", target_.path())), state_(cancel_, target_.path()) {}

  void fix(const std::string& current, const std::string& wanted, bool counts_as_update = true) {
    fix_letter_case(plan_, state_, failed_, scan::CaseFix{current, wanted, counts_as_update});
  }

  // The folder's entries, sorted.
  std::vector<std::string> names(const std::string& relative) {
    // Reads the spelling from the listing. Where names compare without regard to case, opening a
    // file succeeds under either spelling and would prove nothing.
    std::vector<fs::FolderEntry> entries;
    auto folder = fs::Folder::open_nofollow(target_.at(relative));
    EXPECT_TRUE(folder.ok());
    if (folder.ok()) {
      EXPECT_TRUE(folder->list(entries).ok());
    }
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir target_;
  std::atomic<bool> cancel_{false};
  scan::StoredPlan plan_;
  RunState state_;
  FailedRenameSet failed_;
};

TEST_F(LetterCaseTest, RenamesFilesAndFoldersToTheWantedSpelling) {
  target_.write("Assets/textures/Foo.PNG", "foo");
  // The parent comes first, and the second fix already names it as "Textures", in the order a plan
  // has to use.
  fix("Assets/textures", "Assets/Textures", false);
  fix("Assets/Textures/Foo.PNG", "Assets/Textures/foo.png");
  EXPECT_EQ(state_.errors(), std::vector<SyncError>{});
  EXPECT_EQ(names("Assets"), std::vector<std::string>{"Textures"});
  EXPECT_EQ(target_.read("Assets/Textures/foo.png"), "foo");
  EXPECT_EQ(state_.updated.load(), 1u);  // only the one marked as an update
  EXPECT_EQ(state_.done_files.load(), 1u);
  EXPECT_EQ(state_.current_file(), "Assets/Textures/foo.png");
  EXPECT_TRUE(failed_.empty());
}

TEST_F(LetterCaseTest, FixBelowAFailedFixIsSkippedWithoutAMessage) {
  target_.write("Assets/textures/a/Foo.png", "foo");
  std::atomic<int> renames{0};
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view name) -> fs::Fault {
    if (op != fs::FsOp::kRename) return std::nullopt;
    // Counts before choosing the fault, so the failing rename is included. The expected total of 1
    // thus means that neither fix below the folder reached a rename.
    renames.fetch_add(1);
    // Matches the name being renamed, so the fault hits the first of the two renames and the
    // folder never gets its temporary name.
    return name == "textures" ? fs::Fault(fs::OsError::of(fs::OsError::Kind::kBusy)) : std::nullopt;
  });
  fix("Assets/textures", "Assets/Textures", false);
  fix("Assets/Textures/a", "Assets/Textures/A", false);
  fix("Assets/Textures/A/Foo.png", "Assets/Textures/A/foo.png", true);
  EXPECT_EQ(state_.errors(),
            (std::vector<SyncError>{{"Assets/Textures", "Cannot fix the letter case: " +
                                                            fs::OsError::of(fs::OsError::Kind::kBusy).text()}}));
  EXPECT_EQ(renames.load(), 1);  // nothing was tried below the failed folder
  EXPECT_EQ(target_.read("Assets/textures/a/Foo.png"), "foo");
  // The keys are lower-cased because the plan folds case. Both skipped fixes are in the set as
  // well as the one that failed.
  EXPECT_EQ(failed_, (FailedRenameSet{"assets/textures", "assets/textures/a", "assets/textures/a/foo.png"}));
  EXPECT_EQ(state_.updated.load(), 0u);
  EXPECT_EQ(state_.done_files.load(), 1u);  // the skipped update still counts as done
  EXPECT_EQ(state_.error_count.load(), 1u);
}

// Where letter cases are told apart, the wanted spelling may name another
// entry (made after the scan): it is never replaced.
TEST_F(LetterCaseTest, WantedNameTakenByAnotherEntryIsNeverReplaced) {
  // The test needs "Foo.txt" and "foo.txt" side by side, which a file system that ignores case
  // cannot hold.
  if (auto why = target_.why_no_case_twins()) GTEST_SKIP() << *why;
  target_.write("Assets/Foo.txt", "foo");
  // Make the wanted name exist as another entry: the rename to it must not
  // replace it, and the entry must come back under its old name.
  target_.write("Assets/foo.txt", "another file");
  // The move to the temporary name succeeds, the move to "foo.txt" is refused because it exists,
  // and the entry goes back to "Foo.txt". Both files must then still hold their own text.
  fix("Assets/Foo.txt", "Assets/foo.txt");
  EXPECT_EQ(
      state_.errors(),
      (std::vector<SyncError>{{"Assets/foo.txt", "Cannot fix the letter case: " +
                                                     fs::OsError::of(fs::OsError::Kind::kAlreadyExists).text()}}));
  EXPECT_EQ(names("Assets"), (std::vector<std::string>{"Foo.txt", "foo.txt"}));
  EXPECT_EQ(target_.read("Assets/Foo.txt"), "foo");
  EXPECT_EQ(target_.read("Assets/foo.txt"), "another file");
  EXPECT_EQ(state_.done_files.load(), 1u);
  EXPECT_EQ(state_.updated.load(), 0u);
}

TEST_F(LetterCaseTest, SecondRenameFailingPutsTheEntryBackAndReportsThatFailure) {
  target_.write("Assets/Foo.txt", "foo");
  int from_temp_calls = 0;
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view name) -> fs::Fault {
    // Only the fixed start of the temporary name is compared, since the process id and counter
    // after it vary.
    bool from_temp = name.rfind(".Foo.txt.vellamir-case-", 0) == 0;
    // The counter sits last in the condition, so it grows only for renames away from the temporary
    // name. The first of these fails and the second, which puts the entry back, goes through.
    if (op == fs::FsOp::kRename && from_temp && ++from_temp_calls == 1)
      return fs::OsError::of(fs::OsError::Kind::kInputOutput);
    return std::nullopt;
  });
  fix("Assets/Foo.txt", "Assets/foo.txt");
  EXPECT_EQ(state_.errors(),
            (std::vector<SyncError>{{"Assets/foo.txt", "Cannot fix the letter case: " +
                                                           fs::OsError::of(fs::OsError::Kind::kInputOutput).text()}}));
  // A single entry under the old name also shows that no temporary name was left behind.
  EXPECT_EQ(names("Assets"), std::vector<std::string>{"Foo.txt"});
  EXPECT_EQ(from_temp_calls, 2);  // to the wanted name, then back
}

TEST_F(LetterCaseTest, Refusals) {
  TempDir outside;
  outside.write("Foo.txt", "sentinel");
  target_.mkdir("Assets");
  // The link leads to a folder outside the target that holds a real Foo.txt, so a fix that
  // followed it would find something to rename.
  target_.symlink("Assets/Link", outside.path());
  target_.write("Library/Foo", "x");
  // Three fixes stopped at different points: the first by the check of the folder chain, the
  // second by the scope check, and the third by the file system, as there is no such entry.
  fix("Assets/Link/Foo.txt", "Assets/Link/foo.txt");
  fix("Library/Foo", "Library/foo");
  fix("Assets/x", "assets/X");  // both in scope when names fold
  EXPECT_EQ(
      state_.errors(),
      (std::vector<SyncError>{
          {"Assets/Link/foo.txt",
           "Refusing to go through a symbolic link / junction (created after the scan?): " + target_.at("Assets/Link")},
          {"Library/foo", "Refusing to rename a path outside the sync scope"},
          {"assets/X", "Cannot fix the letter case: No such file or directory (os error 2)"}}));
  // The error text alone would not prove that the outside file and the one beyond the scope were
  // left alone, so both are looked up.
  EXPECT_EQ(outside.read("Foo.txt"), "sentinel");
  EXPECT_TRUE(target_.exists("Library/Foo"));
}

TEST(CaseTempNameTest, DotNameProcessIdAndGrowingCounter) {
  // Two calls with the same name must give different results, so that one process does not reuse a
  // temporary name.
  std::string first = case_temp_name("Foo.png");
  std::string second = case_temp_name("Foo.png");
  std::regex shape("\\.Foo\\.png\\.vellamir-case-" + std::to_string(fs::process_id()) + "-([0-9]+)");
  std::smatch a, b;
  ASSERT_TRUE(std::regex_match(first, a, shape)) << first;
  ASSERT_TRUE(std::regex_match(second, b, shape)) << second;
  // Compares with the first value plus 1 instead of fixed numbers, because other tests in the same
  // process may already have moved the counter.
  EXPECT_EQ(std::stoull(b[1]), std::stoull(a[1]) + 1);
}

}  // namespace
}  // namespace vellamir::sync
