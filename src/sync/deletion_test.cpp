// The delete phase against real temporary folders.
#include "sync/deletion.h"

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "fsutil/fault_injection.h"
#include "sync/path_guards.h"
#include "sync/sync_test_util.h"
#include "testing/file_modes.h"
#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir::sync {
namespace {

using testing::TempDir;

// The tests append the absolute path of the link that stopped the delete.
constexpr const char* kLinkRefusal = "Refusing to go through a symbolic link / junction (created after the scan?): ";

// Gives each test its own temporary folders, an initially empty set of deletes and fresh counters.
// A test fills in the plan's deletes, runs one half of the phase and then compares the disk, the
// counters and the errors.
class DeletionTest : public ::testing::Test {
 protected:
  // source_, target_ and cancel_ are declared before plan_ and state_, so they already exist when
  // these initialisers use them.
  DeletionTest() : plan_(test::make_plan(source_.path(), target_.path())), state_(cancel_, target_.path()) {}

  // The assertion returns from this helper only, not from the test that called it. The pool is
  // shut down before the helper returns, so the counters are final when the test reads them.
  void run_folders(unsigned threads = 4) {
    std::string error;
    auto pool = DeletionPool::start(threads, error);
    ASSERT_TRUE(pool) << error;
    delete_folders(plan_, state_, *pool);
  }
  void run_files(unsigned threads = 4) {
    std::string error;
    auto pool = DeletionPool::start(threads, error);
    ASSERT_TRUE(pool) << error;
    delete_files(plan_, state_, *pool);
  }

  // Assets/Old with 10 files in 2 folders below it.
  void make_old_tree() {
    // 4 + 3 + 3 files in Old, a and b. As a folder delete this is 10 files and 2 inner folders,
    // thus 13 units with Old itself.
    for (int i = 0; i < 4; ++i) target_.write("Assets/Old/f" + std::to_string(i), "x");
    for (int i = 0; i < 3; ++i) target_.write("Assets/Old/a/g" + std::to_string(i), "x");
    for (int i = 0; i < 3; ++i) target_.write("Assets/Old/a/b/h" + std::to_string(i), "x");
  }

  TempDir source_;
  TempDir target_;
  TempDir outside_;
  // Read by state_ as its stop request; tests set it to cancel a run.
  std::atomic<bool> cancel_{false};
  scan::StoredPlan plan_;
  RunState state_;
};

TEST_F(DeletionTest, FolderDeleteCountsWhatItRemoves) {
  for (bool replaced_by_file : {false, true}) {
    SCOPED_TRACE(replaced_by_file);
    // A fresh state for each round, since the fixture's counters would add up over both.
    RunState state(cancel_, target_.path());
    make_old_tree();
    target_.write("Assets/Keep/k", "keep");
    // The path, the planned files, the planned inner folders, and whether a file takes the
    // folder's place.
    plan_.folder_deletes = {{"Assets/Old", 10, 2, replaced_by_file}};
    std::string error;
    auto pool = DeletionPool::start(4, error);
    delete_folders(plan_, state, *pool);
    EXPECT_FALSE(target_.exists("Assets/Old"));
    EXPECT_EQ(target_.read("Assets/Keep/k"), "keep");
    EXPECT_EQ(state.deleted_files.load(), 10u);
    // a and b always count; Old itself counts only when no file replaces it.
    EXPECT_EQ(state.deleted_dirs.load(), replaced_by_file ? 2u : 3u);
    EXPECT_EQ(state.delete_done.load(), 13u);
    EXPECT_EQ(state.error_count.load(), 0u);
    // 13 removals do not reach the 64th, at which a name inside the tree would be published.
    EXPECT_EQ(state.current_file(), "Assets/Old");
  }
}

TEST_F(DeletionTest, LinksInsideAreRemovedAsLinksAndNeverFollowed) {
  make_old_tree();
  outside_.write("dir/precious.txt", "precious");
  outside_.write("file.txt", "file");
  target_.symlink("Assets/Old/link-to-dir", outside_.at("dir"));
  target_.symlink("Assets/Old/a/link-to-file", outside_.at("file.txt"));
  // A link without a destination must still be removed, or the folder holding it could not be.
  target_.symlink("Assets/Old/a/b/dangling", outside_.at("missing"));
  plan_.folder_deletes = {{"Assets/Old", 10, 2, false}};
  run_folders();
  EXPECT_FALSE(target_.exists("Assets/Old"));
  EXPECT_EQ(outside_.read("dir/precious.txt"), "precious");
  EXPECT_EQ(outside_.read("file.txt"), "file");
  EXPECT_EQ(state_.deleted_files.load(), 10u);
  EXPECT_EQ(state_.deleted_dirs.load(), 3u);
  EXPECT_EQ(state_.delete_done.load(), 13u);  // links are no units: done ends at the planned total
  EXPECT_EQ(state_.error_count.load(), 0u);
}

TEST_F(DeletionTest, FolderDeleteWhosePathIsALinkRemovesOnlyTheLink) {
  outside_.write("dir/precious.txt", "precious");
  target_.mkdir("Assets");
  target_.symlink("Assets/Old", outside_.at("dir"));
  // The plan still expects a folder with one file, although a link now stands at the path.
  plan_.folder_deletes = {{"Assets/Old", 1, 0, false}};
  run_folders();
  EXPECT_FALSE(target_.exists("Assets/Old"));
  EXPECT_EQ(outside_.read("dir/precious.txt"), "precious");
  EXPECT_EQ(state_.deleted_files.load(), 0u);
  EXPECT_EQ(state_.deleted_dirs.load(), 0u);
  // The link itself is not reported, so both planned units, 1 + 0 + 1, come from the top-up.
  EXPECT_EQ(state_.delete_done.load(), 2u);
}

TEST_F(DeletionTest, FolderAlreadyGoneIsSuccess) {
  target_.mkdir("Assets");
  // The first folder is missing from an existing parent, the second has no parent either; these
  // leave delete_one_folder at different points.
  plan_.folder_deletes = {{"Assets/Gone", 5, 1, false}, {"Assets/NoParent/Gone", 2, 0, false}};
  run_folders();
  // 5 + 1 + 1 units for the first entry and 2 + 0 + 1 for the second, all added without a removal.
  EXPECT_EQ(state_.delete_done.load(), 7u + 3u);
  EXPECT_EQ(state_.deleted_files.load(), 0u);
  EXPECT_EQ(state_.deleted_dirs.load(), 0u);
  EXPECT_EQ(state_.error_count.load(), 0u);
}

TEST_F(DeletionTest, RefusalsCountTheirUnits) {
  outside_.write("dir/x/y.txt", "precious");
  target_.mkdir("Assets");
  target_.symlink("Assets/Link", outside_.at("dir"));
  target_.write("Assets/File", "f");
  target_.write("Library/cache/a", "regenerated");
  // One refusal of each sort: outside the scope, below a link, and below a plain file.
  plan_.folder_deletes = {
      {"Library/cache", 1, 0, false}, {"Assets/Link/x", 1, 0, false}, {"Assets/File/x", 3, 1, false}};
  run_folders();
  EXPECT_EQ(target_.read("Library/cache/a"), "regenerated");
  EXPECT_EQ(outside_.read("dir/x/y.txt"), "precious");
  // Each refused entry adds its whole planned size: 1 + 0 + 1 twice, then 3 + 1 + 1.
  EXPECT_EQ(state_.delete_done.load(), 2u + 2u + 5u);
  auto errors = state_.errors();
  // The pool's threads record errors in no fixed order, so they are sorted before the comparison.
  std::sort(errors.begin(), errors.end(), [](auto& a, auto& b) { return a.path < b.path; });
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], (SyncError{"Assets/File/x", target_.at("Assets/File") + " is no longer a folder"}));
  EXPECT_EQ(errors[1], (SyncError{"Assets/Link/x", kLinkRefusal + target_.at("Assets/Link")}));
  EXPECT_EQ(errors[2], (SyncError{"Library/cache", "Refusing to delete a path outside the sync scope"}));
}

// Root ignores permission bits, so the capability is dropped for this
// thread and the pool runs on this thread alone.
TEST_F(DeletionTest, ReadOnlyFolderInsideIsRemovedByTheFallback) {
  make_old_tree();
  // Removing a file needs write permission on its folder, so the three files in b resist the walk,
  // and so do b, a and Old above them. The read-only f0 lies in a writable folder and can go. The
  // walk removes 7 files; the fallback clears the rest, and the top-up adds 3 files, 3 folders and
  // 6 units.
  testing::set_mode(target_.at("Assets/Old/a/b"), 0555);
  testing::set_mode(target_.at("Assets/Old/f0"), 0444);
  plan_.folder_deletes = {{"Assets/Old", 10, 2, false}};
  {
    testing::ScopedNoDacOverride no_override;
    // Without this check the test could pass with the permissions ignored and the fallback unused.
    ASSERT_TRUE(testing::permission_bits_enforced());
    run_folders(/*threads=*/1);
  }
  EXPECT_FALSE(target_.exists("Assets/Old"));
  EXPECT_EQ(state_.error_count.load(), 0u);
  EXPECT_EQ(state_.deleted_files.load(), 10u);
  EXPECT_EQ(state_.deleted_dirs.load(), 3u);
  EXPECT_EQ(state_.delete_done.load(), 13u);
}

TEST_F(DeletionTest, UnremovableFileKeepsItsFoldersAndIsReportedAfterBothFallbackAttempts) {
  make_old_tree();
  target_.write("Assets/Old/a/b/locked.bin", "in use");
  std::atomic<int> attempts{0};
  // A returned error makes the operation fail; nullopt lets it go ahead.
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view name) -> fs::Fault {
    if (op == fs::FsOp::kRemoveFile && name == "locked.bin") {
      attempts.fetch_add(1);
      return fs::OsError::of(fs::OsError::Kind::kBusy);
    }
    return std::nullopt;
  });
  plan_.folder_deletes = {{"Assets/Old", 11, 2, false}};
  run_folders();
  EXPECT_EQ(state_.errors(),
            (std::vector<SyncError>{{"Assets/Old", "Delete failed: Device or resource busy (os error 16)"}}));
  // The walk retries even though the file is not read-only, hence two attempts before the fallback
  // begins.
  EXPECT_EQ(attempts.load(), 4);  // the tree pass twice, then each fallback attempt once
  EXPECT_TRUE(target_.exists("Assets/Old/a/b/locked.bin"));
  EXPECT_FALSE(target_.exists("Assets/Old/f0"));
  EXPECT_FALSE(target_.exists("Assets/Old/a/g0"));
  EXPECT_FALSE(target_.exists("Assets/Old/a/b/h0"));
  // The walk reports 10 files, and the top-up adds the other 4 of 11 + 2 + 1 units.
  EXPECT_EQ(state_.delete_done.load(), 14u);  // topped up to the entry's units
  EXPECT_EQ(state_.deleted_files.load(), 10u);
  // b, a and Old each still hold something, so none of them was removed.
  EXPECT_EQ(state_.deleted_dirs.load(), 0u);
}

TEST_F(DeletionTest, CancelInALargeFolderKeepsItAndItsAncestors) {
  for (int i = 0; i < 300; ++i) target_.write("Assets/Big/sub/f" + std::to_string(i), "x");
  std::atomic<int> removed{0};
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view) -> fs::Fault {
    // fetch_add returns the old value, so the 41st removal sets the flag and still goes ahead
    // itself. Removals already under way on other threads may finish too, which is why the test
    // counts the files left instead of expecting a fixed number.
    if (op == fs::FsOp::kRemoveFile && removed.fetch_add(1) == 40) cancel_.store(true);
    return std::nullopt;
  });
  plan_.folder_deletes = {{"Assets/Big", 300, 1, false}};
  run_folders();
  EXPECT_TRUE(target_.exists("Assets/Big/sub"));
  EXPECT_EQ(state_.error_count.load(), 0u);
  size_t left = 0;
  for (int i = 0; i < 300; ++i) left += target_.exists("Assets/Big/sub/f" + std::to_string(i));
  // Shows that the cancel came while there was still work to do.
  EXPECT_GT(left, 0u);
  // Only what was removed is done: no top-up for an interrupted entry.
  EXPECT_EQ(state_.delete_done.load(), 300u - left);
  EXPECT_EQ(state_.deleted_files.load(), 300u - left);
  EXPECT_EQ(state_.deleted_dirs.load(), 0u);
}

TEST_F(DeletionTest, EntriesAfterCancelAreSkippedUncounted) {
  target_.write("Assets/a", "x");
  target_.write("Assets/Old/b", "x");
  plan_.file_deletes = {{"Assets/a", false}};
  plan_.folder_deletes = {{"Assets/Old", 1, 0, false}};
  // Set before either run, so each entry returns at its first stop check, ahead of the counting.
  cancel_.store(true);
  run_files();
  run_folders();
  EXPECT_TRUE(target_.exists("Assets/a"));
  EXPECT_TRUE(target_.exists("Assets/Old/b"));
  EXPECT_EQ(state_.delete_done.load(), 0u);
  EXPECT_EQ(state_.done_files.load(), 0u);
}

TEST_F(DeletionTest, FileDeletes) {
  outside_.write("precious.txt", "precious");
  outside_.write("dir/inner.txt", "inner");
  target_.write("Assets/plain.txt", "x");
  target_.write("Assets/becomes-folder", "x");
  // Read-only on purpose: the delete must succeed all the same.
  testing::set_mode(target_.at("Assets/plain.txt"), 0444);
  target_.symlink("Assets/link.txt", outside_.at("precious.txt"));
  target_.symlink("Assets/Linked", outside_.at("dir"));
  target_.write("readme.txt", "x");
  // Puts readme.txt outside the scope, so its delete must be refused.
  plan_.include_root_files = false;
  // The flag marks a delete that counts as an update. The six entries split into three deletes,
  // one update and two refusals.
  plan_.file_deletes = {{"Assets/plain.txt", false},   {"Assets/becomes-folder", true},    {"Assets/link.txt", false},
                        {"Assets/missing.txt", false}, {"Assets/Linked/inner.txt", false}, {"readme.txt", true}};
  run_files();
  EXPECT_FALSE(target_.exists("Assets/plain.txt"));
  EXPECT_FALSE(target_.exists("Assets/becomes-folder"));
  EXPECT_FALSE(target_.exists("Assets/link.txt"));  // the link, not its target
  EXPECT_EQ(outside_.read("precious.txt"), "precious");
  EXPECT_EQ(outside_.read("dir/inner.txt"), "inner");
  EXPECT_TRUE(target_.exists("readme.txt"));
  EXPECT_EQ(state_.deleted_files.load(), 3u);  // plain, link, missing (already gone)
  EXPECT_EQ(state_.updated.load(), 1u);
  EXPECT_EQ(state_.delete_done.load(), 6u);
  EXPECT_EQ(state_.done_files.load(), 2u);  // the two marked as updates, refused or not
  auto errors = state_.errors();
  std::sort(errors.begin(), errors.end(), [](auto& a, auto& b) { return a.path < b.path; });
  EXPECT_EQ(errors, (std::vector<SyncError>{{"Assets/Linked/inner.txt", kLinkRefusal + target_.at("Assets/Linked")},
                                            {"readme.txt", "Refusing to delete a path outside the sync scope"}}));
}

// The guard looked at Assets/sub earlier in the run (it is cached); then
// the folder was swapped for a link. The change itself must refuse it.
TEST_F(DeletionTest, FolderSwappedForALinkAfterTheCheckIsRefused) {
  outside_.write("x.txt", "sentinel");
  outside_.write("Old/y.txt", "sentinel");
  target_.write("Assets/sub/x.txt", "x");
  // This first check stores Assets/sub in the cache as a real folder.
  ASSERT_EQ(check_folder_chain(state_.folder_cache, target_.path(), "Assets/sub/x.txt", false), std::nullopt);
  // Makes sure that the deletes below meet an outdated cache entry, the case under test.
  ASSERT_TRUE(state_.folder_cache.contains(target_.at("Assets/sub")));
  testing::remove_tree(target_.at("Assets/sub"));
  target_.symlink("Assets/sub", outside_.path());
  plan_.file_deletes = {{"Assets/sub/x.txt", false}};
  // Both entries have Assets/sub as their parent, so both must be refused when that folder is
  // opened.
  plan_.folder_deletes = {{"Assets/sub/Old", 1, 0, false}};
  run_files();
  run_folders();
  EXPECT_EQ(outside_.read("x.txt"), "sentinel");
  EXPECT_EQ(outside_.read("Old/y.txt"), "sentinel");
  auto errors = state_.errors();
  ASSERT_EQ(errors.size(), 2u);
  // No sorting is needed: each run has one entry, and the file run ends before the folder run
  // starts.
  EXPECT_EQ(errors[0], (SyncError{"Assets/sub/x.txt", kLinkRefusal + target_.at("Assets/sub")}));
  EXPECT_EQ(errors[1], (SyncError{"Assets/sub/Old", kLinkRefusal + target_.at("Assets/sub")}));
}

TEST(DeletionPoolTest, HasExactlyThePoolSizeOfThreads) {
  // A size of 8 may exceed the number of processors, which the pool must still honour.
  for (unsigned threads : {1u, 3u, 8u}) {
    std::string error;
    auto pool = DeletionPool::start(threads, error);
    ASSERT_TRUE(pool) << error;
    std::atomic<unsigned> arrived{0};
    std::atomic<unsigned> most{0};
    pool->arena().execute([&] {
      oneapi::tbb::task_group group;
      // Two more tasks than threads, so a pool that is too large would show up as a higher peak.
      for (unsigned i = 0; i < threads + 2; ++i) {
        group.run([&] {
          unsigned now = arrived.fetch_add(1) + 1;
          unsigned seen = most.load();
          // Raises the recorded peak without a lock. A failed exchange reloads seen, so the loop
          // ends once another thread has stored an equal or higher value.
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          // Hold the thread so that the others must be different threads.
          auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
          // Waits at most 300 ms, and less if all the tasks are in at once, which would already
          // mean too many threads.
          while (std::chrono::steady_clock::now() < until && arrived.load() < threads + 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          // Leaves the count before the thread takes another task, so only tasks running at the
          // same time are counted together.
          arrived.fetch_sub(1);
        });
      }
      group.wait();
    });
    // Equality catches both a pool that is too small and one that is too large.
    EXPECT_EQ(most.load(), threads);
  }
}

TEST(DeletionPhaseTest, FilesThenFolders) {
  TempDir target;
  target.write("Assets/a.txt", "x");
  target.write("Assets/Old/b.txt", "x");
  std::atomic<bool> cancel{false};
  RunState state(cancel, target.path());
  // The source path is made up, since this phase works on the target alone.
  auto plan = test::make_plan("/nowhere", target.path());
  // b.txt is planned twice: as a single file here and as part of the folder below.
  plan.file_deletes = {{"Assets/a.txt", false}, {"Assets/Old/b.txt", false}};
  plan.folder_deletes = {{"Assets/Old", 1, 0, false}};
  ASSERT_TRUE(run_delete_phase(plan, state, 2));
  EXPECT_FALSE(target.exists("Assets/a.txt"));
  EXPECT_FALSE(target.exists("Assets/Old"));
  EXPECT_EQ(state.deleted_files.load(), 2u);  // the folder delete found b.txt gone
  EXPECT_EQ(state.deleted_dirs.load(), 1u);
  // Two units for the files, then two for the folder: one reported for Old itself and one topped
  // up for b.txt, which was already gone.
  EXPECT_EQ(state.delete_done.load(), 2u + 2u);
}

}  // namespace
}  // namespace vellamir::sync
