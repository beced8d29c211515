// Copy, update and verify of single files against real temporary folders.
#include "sync/file_transfer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "fsutil/fault_injection.h"
#include "sync/deletion.h"
#include "sync/path_guards.h"
#include "sync/sync_test_util.h"
#include "sync/temp_names.h"
#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir::sync {
namespace {

using scan::PlanAction;
using testing::TempDir;

// Runs transfers against real temporary folders and compares what is then on disk with the
// counters, errors and stop reason held in RunState. The fixture builds a plan and a state over
// its source and target folders, and process_transfer takes both for a single path. Cases that
// must not see one another's counters begin with reset, which renews plan and state but leaves the
// files where they are. Conditions that are hard to produce on demand come from a ScopedFaultHook,
// which is told the kind of file operation and may answer with an error or act at that moment.
constexpr uint64_t kMiB = 1024 * 1024;
// A fixed time in the past, so a target showing it got it from the source; a copy left with its
// time of writing would show the present.
constexpr int64_t kSourceTime = 1'600'000'000;
// The tests append the path of the link itself: for Assets/Link/x.png below a linked folder, the
// message ends in the target's Assets/Link, not in the file's path.
constexpr const char* kLinkRefusal = "Refusing to go through a symbolic link / junction (created after the scan?): ";

class TransferTest : public ::testing::Test {
 protected:
  // The folders and the cancel flag are declared further down but already exist when this body
  // runs, so reset can use them.
  TransferTest() { reset(target_.path()); }

  void reset(const std::string& target_root) {
    plan_ = test::make_plan(source_.path(), target_root);
    state_ = std::make_unique<RunState>(cancel_, target_root);
    // The flag belongs to the fixture and outlives each state, so a cancel raised by a hook in one
    // case would still be set in the next.
    cancel_.store(false);
  }

  // Writes the source file with a known time and mode.
  void source(const std::string& path, const std::string& content, uint32_t mode = 0640) {
    source_.write(path, content);
    ::chmod(source_.at(path).c_str(), mode);
    // Set last, because writing the content gives the file the current time.
    source_.set_mtime(path, kSourceTime);
  }

  // The same path serves as source and target. The size is the planned one and need not match the
  // file: it is what done_bytes ends at after a success or a failure, even when the source does
  // not exist.
  void run(const std::string& path, PlanAction action, uint64_t size) {
    process_transfer(plan_, *state_, scan::Transfer{path, path, size, action});
  }

  std::vector<SyncError> errors() const { return state_->errors(); }

  // The folder holds nothing with the temporary suffix.
  bool no_temp_files(const std::string& folder) const {
    std::vector<fs::FolderEntry> entries;
    auto opened = fs::Folder::open_nofollow(folder);
    // A folder that cannot be opened counts as holding no temporary file, so the answer proves
    // something only where the folder is known to exist.
    if (!opened.ok()) return true;
    (void)opened->list(entries);
    for (const auto& e : entries) {
      if (e.name.find(".vellamir-tmp") != std::string::npos) return false;
    }
    return true;
  }

  TempDir source_;
  TempDir target_;
  // Stands for whatever lies beyond the target. The tests point links into it and then check that
  // its files kept their content.
  TempDir outside_;
  // Declared before state_ and therefore destroyed after it, since the state is built on this
  // flag.
  std::atomic<bool> cancel_{false};
  scan::StoredPlan plan_;
  std::unique_ptr<RunState> state_;
};

TEST_F(TransferTest, CopyAndUpdateCarryContentPermissionsAndTime) {
  struct Case {
    uint64_t size;
    PlanAction action;
  };
  // The sizes sit around the 8 MiB threshold: one byte below it is still a single system copy, 8
  // MiB itself is the first chunked size, and 9 MiB + 3 splits into two chunks of 4 MiB and a last
  // one of 1 MiB + 3. The empty file checks that a copy without any bytes still creates the
  // target.
  for (const Case& c : std::initializer_list<Case>{{0, PlanAction::kCopy},
                                                   {5, PlanAction::kUpdate},
                                                   {8 * kMiB - 1, PlanAction::kCopy},
                                                   {8 * kMiB, PlanAction::kUpdate},
                                                   {9 * kMiB + 3, PlanAction::kCopy}}) {
    SCOPED_TRACE(c.size);
    reset(target_.path());
    const std::string content = test::pattern(c.size, 'a');
    source("Assets/deep/f.bin", content, 0750);
    // Copy cases after the first also find a file here, left by the case before, because reset
    // does not empty the folders. They must still replace it and count as copied.
    if (c.action == PlanAction::kUpdate) target_.write("Assets/deep/f.bin", "older and different");
    run("Assets/deep/f.bin", c.action, c.size);
    EXPECT_EQ(errors(), std::vector<SyncError>{});
    EXPECT_EQ(target_.read("Assets/deep/f.bin"), content);
    EXPECT_EQ(test::mode_of(target_.at("Assets/deep/f.bin")), 0750u);
    EXPECT_EQ(test::mtime_of(target_.at("Assets/deep/f.bin")), kSourceTime);
    EXPECT_TRUE(no_temp_files(target_.at("Assets/deep")));
    // The planned action picks the counter, not whether a file was found at the target.
    EXPECT_EQ(state_->copied.load(), c.action == PlanAction::kCopy ? 1u : 0u);
    EXPECT_EQ(state_->updated.load(), c.action == PlanAction::kUpdate ? 1u : 0u);
    EXPECT_EQ(state_->bytes_written.load(), c.size);
    EXPECT_EQ(state_->done_bytes.load(), c.size);
    EXPECT_EQ(state_->done_files.load(), 1u);
    EXPECT_EQ(state_->current_file(), "Assets/deep/f.bin");
  }
}

TEST_F(TransferTest, ReadOnlyTargetIsReplacedAndTheCopyIsNeverReadOnly) {
  source("Assets/ro.txt", "new content", 0444);
  target_.write("Assets/ro.txt", "old");
  testing::set_mode(target_.at("Assets/ro.txt"), 0444);
  run("Assets/ro.txt", PlanAction::kUpdate, 11);
  EXPECT_EQ(errors(), std::vector<SyncError>{});
  EXPECT_EQ(target_.read("Assets/ro.txt"), "new content");
  // The owner's write bit is added to the source's bits: 0444 | 0200 gives 0644. The source itself
  // stays 0444, as checked below.
  EXPECT_EQ(test::mode_of(target_.at("Assets/ro.txt")), 0644u);
  EXPECT_EQ(test::mtime_of(target_.at("Assets/ro.txt")), kSourceTime);
  EXPECT_EQ(test::mode_of(source_.at("Assets/ro.txt")), 0444u);
}

// Also for a name so long that its temporary name is cut short: the
// next copy finds the same temporary name.
TEST_F(TransferTest, LeftoverTemporaryFileIsRemovedFirst) {
  outside_.write("precious", "precious");
  // The suffix .vellamir-tmp has 13 characters, so 250 + 13 = 263 would pass the usual limit of
  // 255 bytes for a file name.
  for (const std::string name : {std::string("a.bin"), std::string(250, 'l')}) {
    const std::string leftover = "Assets/" + copy_temp_name(name);
    EXPECT_EQ(leftover == "Assets/a.bin.vellamir-tmp", name == "a.bin");
    for (bool as_link : {false, true}) {
      SCOPED_TRACE(as_link);
      reset(target_.path());
      source("Assets/" + name, "fresh");
      if (as_link) {
        // Opening this leftover for writing would go through the link and overwrite the file
        // outside, so the link itself has to be removed.
        target_.symlink(leftover, outside_.at("precious"));
      } else {
        target_.write(leftover, "half-written junk from a crash");
        // A read-only leftover refuses an ordinary open for writing, whereas removing it needs
        // write permission on the folder alone.
        testing::set_mode(target_.at(leftover), 0444);
      }
      run("Assets/" + name, PlanAction::kCopy, 5);
      EXPECT_EQ(errors(), std::vector<SyncError>{});
      EXPECT_EQ(target_.read("Assets/" + name), "fresh");
      EXPECT_TRUE(no_temp_files(target_.at("Assets")));
      EXPECT_EQ(outside_.read("precious"), "precious");
    }
  }
}

// Cloning would copy in one step; these tests watch the 4 MiB chunks.
fs::Fault no_clone(fs::FsOp op) {
  // The first arm is spelled out as fs::Fault so that std::nullopt in the other can convert to it.
  // An empty fault lets the operation go ahead.
  return op == fs::FsOp::kClone ? fs::Fault(fs::OsError::of(fs::OsError::Kind::kNotSupported)) : std::nullopt;
}

TEST_F(TransferTest, CancelHalfwayLeavesTheTargetAndNoTemporaryFile) {
  source("Assets/big.bin", test::pattern(9 * kMiB, 'b'));
  target_.write("Assets/big.bin", "the old target");
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view) -> fs::Fault {
    // The flag is looked at between chunks, so the write that raises it still completes and the
    // copy ends before the second chunk.
    if (op == fs::FsOp::kWrite) cancel_.store(true);  // during the first chunk
    return no_clone(op);
  });
  run("Assets/big.bin", PlanAction::kUpdate, 9 * kMiB);
  EXPECT_EQ(target_.read("Assets/big.bin"), "the old target");
  EXPECT_TRUE(no_temp_files(target_.at("Assets")));
  EXPECT_EQ(errors(), std::vector<SyncError>{});
  EXPECT_EQ(state_->error_count.load(), 0u);
  // A cancelled transfer is not topped up to its planned size: 4 of 9 MiB stay counted, and the
  // file does not count as done. A failed one would count all 9 MiB and one file.
  EXPECT_EQ(state_->done_bytes.load(), 4 * kMiB);  // the chunk already written
  EXPECT_EQ(state_->done_files.load(), 0u);
  EXPECT_EQ(state_->updated.load(), 0u);
  EXPECT_EQ(state_->bytes_written.load(), 0u);
}

// The refusal met by the first copy is remembered in RunState. There is no reset between the three
// files for that reason: a new state would start without this knowledge and try cloning again.
TEST_F(TransferTest, BlockSharingIsTriedOnlyUntilTheFileSystemsRefuseIt) {
  int clone_attempts = 0;
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view) -> fs::Fault {
    clone_attempts += op == fs::FsOp::kClone;
    return no_clone(op);
  });
  for (const char* name : {"Assets/1", "Assets/2", "Assets/3"}) {
    source(name, name);
    // Each file holds its own path as content, and a path such as Assets/1 has 8 characters.
    run(name, PlanAction::kCopy, 8);
    EXPECT_EQ(target_.read(name), name);
  }
  EXPECT_EQ(clone_attempts, 1);
  EXPECT_TRUE(state_->clone_unsupported.load());
}

// Uses the cancel check to tell the two ways of copying apart: a cancel raised by a write can stop
// a chunked copy after its first chunk, while a single system copy runs to its end.
TEST_F(TransferTest, ChunkedCopyStartsAtEightMiB) {
  struct Case {
    uint64_t size;
    bool cancel_seen;
  };
  for (const Case& c : {Case{8 * kMiB - 1, false}, Case{8 * kMiB, true}}) {
    SCOPED_TRACE(c.size);
    reset(target_.path());
    // The first case leaves a finished file here, and its presence would hide that the second case
    // was cancelled. Removing a file that does not exist is no error.
    std::filesystem::remove(target_.at("Assets/edge.bin"));
    source("Assets/edge.bin", test::pattern(c.size, 'e'));
    fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view) -> fs::Fault {
      if (op == fs::FsOp::kWrite) cancel_.store(true);
      return no_clone(op);
    });
    run("Assets/edge.bin", PlanAction::kCopy, c.size);
    EXPECT_EQ(target_.exists("Assets/edge.bin"), !c.cancel_seen);
    EXPECT_EQ(state_->copied.load(), c.cancel_seen ? 0u : 1u);
  }
}

TEST_F(TransferTest, DiskFullStopsTheRunAndLeavesTheTargetUnchanged) {
  // Both sizes below, 6 and 9 MiB, are larger than this 4 MiB disk, so the content cannot fit
  // whichever way it is copied.
  test::ScopedTmpfs disk(outside_.at("disk"), "4m");
  std::optional<fs::ScopedFaultHook> simulated;
  if (!disk.mounted()) {
    // Without a mount the full disk comes from the fault layer.
    std::fprintf(stderr, "note: tmpfs mount failed (%s); simulating a full disk\n", disk.error().c_str());
    // Cloning has to fail as well; otherwise a file system that shares blocks could finish the
    // copy without a single write. The optional keeps the hook in place until the test ends.
    simulated.emplace([](fs::FsOp op, std::string_view) -> fs::Fault {
      return op == fs::FsOp::kWrite || op == fs::FsOp::kClone ? fs::Fault(fs::OsError::of(fs::OsError::Kind::kDiskFull))
                                                              : std::nullopt;
    });
  }
  const std::string root = outside_.at("disk/target");
  std::filesystem::create_directory(root);
  struct Case {
    uint64_t size;
    const char* message;
  };
  // The size selects the message: 6 MiB is below the chunk threshold and fails in the single
  // system copy, 9 MiB fails while a chunk is written.
  for (const Case& c : {Case{6 * kMiB, "Copy failed: No space left on device (os error 28)"},
                        Case{9 * kMiB, "Cannot write target: No space left on device (os error 28)"}}) {
    SCOPED_TRACE(c.size);
    reset(root);
    std::filesystem::create_directory(root + "/Assets");
    FILE* f = std::fopen((root + "/Assets/big.bin").c_str(), "w");
    std::fputs("old content", f);
    std::fclose(f);
    source("Assets/big.bin", test::pattern(c.size, 'd'));
    run("Assets/big.bin", PlanAction::kUpdate, c.size);
    EXPECT_EQ(errors(), (std::vector<SyncError>{{"Assets/big.bin", c.message}}));
    EXPECT_EQ(state_->stop_reason(), "the target disk is full");
    EXPECT_TRUE(state_->stopped());
    // A failure still finishes the file's share of the progress, so the file and its full planned
    // size count as done although the target is unchanged.
    EXPECT_EQ(state_->done_files.load(), 1u);
    EXPECT_EQ(state_->done_bytes.load(), c.size);
    TempDir reader;  // read back through a plain path
    FILE* in = std::fopen((root + "/Assets/big.bin").c_str(), "r");
    char buffer[64] = {};
    ASSERT_TRUE(in);
    size_t n = std::fread(buffer, 1, sizeof buffer, in);
    std::fclose(in);
    EXPECT_EQ(std::string(buffer, n), "old content");
    EXPECT_TRUE(no_temp_files(root + "/Assets"));
  }
}

TEST_F(TransferTest, TargetFolderGoneStopsTheRun) {
  source("Assets/a.txt", "a");
  source("Assets/b.txt", "b");
  // Shows that the folder was usable earlier in the same run, so the next failure comes from its
  // removal and not from the set-up.
  run("Assets/a.txt", PlanAction::kCopy, 1);
  ASSERT_EQ(state_->copied.load(), 1u);
  testing::remove_tree(target_.path());
  run("Assets/b.txt", PlanAction::kCopy, 1);
  // The file gets its ordinary error; that the folder has gone is reported apart from it, as the
  // stop reason.
  EXPECT_EQ(errors(),
            (std::vector<SyncError>{{"Assets/b.txt", "Copy failed: No such file or directory (os error 2)"}}));
  EXPECT_EQ(state_->stop_reason(), "the target folder is no longer available");
  std::filesystem::create_directory(target_.path());  // for the fixture's clean-up
}

// The counterpart of the test above: the system error is the same number 2, but the target folder
// is still there, so only this file fails. Its 3 planned bytes count as done although nothing
// could be read.
TEST_F(TransferTest, OrdinaryFailureWithTheTargetPresentDoesNotStop) {
  run("Assets/missing.txt", PlanAction::kCopy, 3);
  EXPECT_EQ(
      errors(),
      (std::vector<SyncError>{{"Assets/missing.txt", "Cannot read source: No such file or directory (os error 2)"}}));
  EXPECT_FALSE(state_->stopped());
  EXPECT_EQ(state_->done_bytes.load(), 3u);
  EXPECT_EQ(state_->done_files.load(), 1u);
}

TEST_F(TransferTest, Verify) {
  enum class Target { kSame, kDifferentBytes, kDifferentSize, kMissing };
  struct Case {
    Target target;
    bool changed;
  };
  for (const Case& c : {Case{Target::kSame, false}, Case{Target::kDifferentBytes, true},
                        Case{Target::kDifferentSize, true}, Case{Target::kMissing, true}}) {
    SCOPED_TRACE(static_cast<int>(c.target));
    reset(target_.path());
    const std::string content = test::pattern(100'000, 'v');
    source("Assets/v.bin", content);
    std::string other = content;
    // Flips one bit and keeps the size, so nothing short of comparing the bytes finds the
    // difference.
    other[77'777] ^= 1;
    testing::remove_tree(target_.at("Assets"));
    if (c.target == Target::kSame) target_.write("Assets/v.bin", content);
    if (c.target == Target::kDifferentBytes) target_.write("Assets/v.bin", other);
    if (c.target == Target::kDifferentSize) target_.write("Assets/v.bin", content + "x");
    if (c.target == Target::kMissing) target_.mkdir("Assets");
    if (c.target != Target::kMissing) {
      // Time and mode both differ from the source on purpose. After an identical verify the time
      // must be the source's while the mode is still 0600, which shows that the time was corrected
      // without a rewrite.
      target_.set_mtime("Assets/v.bin", kSourceTime - 1000);
      testing::set_mode(target_.at("Assets/v.bin"), 0600);
    }
    run("Assets/v.bin", PlanAction::kVerify, content.size());
    EXPECT_EQ(errors(), std::vector<SyncError>{});
    EXPECT_EQ(target_.read("Assets/v.bin"), content);
    EXPECT_EQ(test::mtime_of(target_.at("Assets/v.bin")), kSourceTime);
    EXPECT_EQ(state_->verified_identical.load(), c.changed ? 0u : 1u);
    EXPECT_EQ(state_->verified_changed.load(), c.changed ? 1u : 0u);
    // An identical file writes nothing, yet done_bytes below still reaches the full size, because
    // progress counts bytes read as well as written.
    EXPECT_EQ(state_->bytes_written.load(), c.changed ? content.size() : 0u);
    EXPECT_EQ(state_->done_bytes.load(), content.size());
    // An identical file keeps its own permissions: it was not rewritten.
    EXPECT_EQ(test::mode_of(target_.at("Assets/v.bin")), c.changed ? 0640u : 0600u);
  }
}

TEST_F(TransferTest, VerifyCopiesWhenTheSourceChangesWhileRead) {
  const std::string content = test::pattern(50'000, 's');
  source("Assets/s.bin", content);
  target_.write("Assets/s.bin", content);
  bool touched = false;
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view name) -> fs::Fault {
    // Acts on the first read alone. Source and target hold the same bytes, so the changed time is
    // the sole reason left for copying.
    if (op == fs::FsOp::kRead && name == "s.bin" && !touched) {
      touched = true;
      source_.set_mtime("Assets/s.bin", kSourceTime + 10);  // same bytes, new time
    }
    return std::nullopt;
  });
  run("Assets/s.bin", PlanAction::kVerify, content.size());
  EXPECT_TRUE(touched);
  EXPECT_EQ(state_->verified_changed.load(), 1u);
  EXPECT_EQ(state_->bytes_written.load(), content.size());
  // The copy carries the time the source has now, not the one it had when the verify began.
  EXPECT_EQ(test::mtime_of(target_.at("Assets/s.bin")), kSourceTime + 10);
}

TEST_F(TransferTest, KindChanges) {
  struct Case {
    const char* name;
    PlanAction action;
    bool target_is_folder;
    const char* message;
  };
  // Verify notices the folder when it looks at the target, while update learns of it from the
  // failed rename. In the third case the kind has changed on the source side.
  for (const Case& c :
       {Case{"verify", PlanAction::kVerify, true, "The target is no longer a regular file"},
        Case{"update", PlanAction::kUpdate, true, "Cannot replace target file: Is a directory (os error 21)"},
        Case{"source", PlanAction::kCopy, false, "Source is no longer a file"}}) {
    SCOPED_TRACE(c.name);
    reset(target_.path());
    // The name k is a file in some cases and a folder in others, so both sides start without it.
    testing::remove_tree(source_.at("Assets"));
    testing::remove_tree(target_.at("Assets"));
    if (c.target_is_folder) {
      source("Assets/k", "file");
      target_.write("Assets/k/inside", "kept");
    } else {
      source_.mkdir("Assets/k");
    }
    run("Assets/k", c.action, 4);
    EXPECT_EQ(errors(), (std::vector<SyncError>{{"Assets/k", c.message}}));
    if (c.target_is_folder) {
      EXPECT_EQ(target_.read("Assets/k/inside"), "kept");
    }
    EXPECT_TRUE(no_temp_files(target_.at("Assets")));
    EXPECT_FALSE(state_->stopped());
  }
}

TEST_F(TransferTest, ReplaceRetriesAfterAFailedRename) {
  source("Assets/r.txt", "new");
  target_.write("Assets/r.txt", "old");
  testing::set_mode(target_.at("Assets/r.txt"), 0444);
  int renames = 0;
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view) -> fs::Fault {
    // The left operand is tested first, so the counter advances on renames alone. The first is
    // refused and the second goes through, hence the 2 expected below.
    if (op == fs::FsOp::kRename && ++renames == 1) return fs::OsError::of(fs::OsError::Kind::kPermissionDenied);
    return std::nullopt;
  });
  run("Assets/r.txt", PlanAction::kUpdate, 3);
  EXPECT_EQ(errors(), std::vector<SyncError>{});
  EXPECT_EQ(renames, 2);
  EXPECT_EQ(target_.read("Assets/r.txt"), "new");
}

TEST_F(TransferTest, GuardsRefuseAndNothingOutsideChanges) {
  outside_.write("x.png", "sentinel");
  source("Assets/Link/x.png", "new");
  source("Assets/direct.png", "new");
  source("Library/x.png", "new");
  target_.mkdir("Assets");
  target_.symlink("Assets/Link", outside_.path());
  target_.symlink("Assets/direct.png", outside_.at("x.png"));
  run("Assets/Link/x.png", PlanAction::kUpdate, 3);
  run("Assets/direct.png", PlanAction::kUpdate, 3);
  run("Library/x.png", PlanAction::kCopy, 3);
  // The three refusals cover a link among the parent folders, a link at the file's own name, and a
  // path outside the scope, for which not even the folder may be created.
  EXPECT_EQ(errors(), (std::vector<SyncError>{{"Assets/Link/x.png", kLinkRefusal + target_.at("Assets/Link")},
                                              {"Assets/direct.png", kLinkRefusal + target_.at("Assets/direct.png")},
                                              {"Library/x.png", "Path is outside the sync scope"}}));
  EXPECT_EQ(outside_.read("x.png"), "sentinel");
  EXPECT_FALSE(target_.exists("Library"));
  // Refused transfers count as done too: three files of 3 planned bytes give 9.
  EXPECT_EQ(state_->done_files.load(), 3u);
  EXPECT_EQ(state_->done_bytes.load(), 9u);
}

// A copy looks at its target only once the rename finds something there;
// whatever it finds must be treated as when it was looked at first.
TEST_F(TransferTest, CopyFindsSomethingAtTheTargetAfterTheScan) {
  outside_.write("x.png", "sentinel");
  source("Assets/link.png", "new");
  source("Assets/file.png", "new");
  target_.mkdir("Assets");
  target_.symlink("Assets/link.png", outside_.at("x.png"));
  target_.write("Assets/file.png", "appeared after the scan");
  // A link outranks a failure that comes first: the source is gone.
  target_.symlink("Assets/gone.png", outside_.at("x.png"));
  run("Assets/link.png", PlanAction::kCopy, 3);
  run("Assets/file.png", PlanAction::kCopy, 3);
  run("Assets/gone.png", PlanAction::kCopy, 3);
  // A verify looks at its target itself; a link there is still the guard's.
  source("Assets/verified.png", "new");
  target_.symlink("Assets/verified.png", outside_.at("x.png"));
  run("Assets/verified.png", PlanAction::kVerify, 3);
  source("Assets/dir.png", "new");
  target_.write("Assets/dir.png/inside", "kept");
  run("Assets/dir.png", PlanAction::kCopy, 3);
  // Assets/file.png is missing from this list because a plain file that appeared after the scan is
  // simply replaced. It is also the one copy counted below.
  EXPECT_EQ(errors(),
            (std::vector<SyncError>{{"Assets/link.png", kLinkRefusal + target_.at("Assets/link.png")},
                                    {"Assets/gone.png", kLinkRefusal + target_.at("Assets/gone.png")},
                                    {"Assets/verified.png", kLinkRefusal + target_.at("Assets/verified.png")},
                                    {"Assets/dir.png", "Cannot replace target file: Is a directory (os error 21)"}}));
  EXPECT_EQ(target_.read("Assets/dir.png/inside"), "kept");
  EXPECT_EQ(outside_.read("x.png"), "sentinel");
  EXPECT_TRUE(std::filesystem::is_symlink(target_.at("Assets/link.png")));
  EXPECT_EQ(target_.read("Assets/file.png"), "new");
  EXPECT_TRUE(no_temp_files(target_.at("Assets")));
  EXPECT_EQ(state_->copied.load(), 1u);
  EXPECT_EQ(state_->done_files.load(), 5u);
}

// The new file is created with the wanted mode and set again only where
// the umask or a default ACL would take bits away.
TEST_F(TransferTest, CopyCarriesEveryPermissionBit) {
  // Among these, 0666 and 0777 hold bits that a common umask such as 022 takes away, 0400 and 0444
  // lack the owner's write bit, and 04755 and 02750 carry the set-user-ID and set-group-ID bits.
  for (uint32_t mode : {0600u, 0644u, 0666u, 0777u, 0400u, 0444u, 04755u, 02750u}) {
    SCOPED_TRACE(mode);
    reset(target_.path());
    source("Assets/m.bin", "content", mode);
    run("Assets/m.bin", PlanAction::kCopy, 7);
    EXPECT_EQ(errors(), std::vector<SyncError>{});
    // Adding the owner's write bit changes just the read-only modes: 0400 becomes 0600 and 0444
    // becomes 0644.
    EXPECT_EQ(test::mode_of(target_.at("Assets/m.bin")), mode | 0200u);
    (void)std::remove(target_.at("Assets/m.bin").c_str());
  }
}

// Where a folder has a default ACL, it and not the umask limits the mode of new files. With
// nothing granted to others, a file asked for as 0644 would lose its last read bit unless the mode
// is set again.
TEST_F(TransferTest, CopyIntoAFolderWithADefaultAclKeepsTheSourceMode) {
  target_.mkdir("Assets");
  const std::string refused = testing::set_default_acl_without_others(target_.at("Assets"));
  if (!refused.empty()) GTEST_SKIP() << "no POSIX ACLs on this file system: " << refused;
  source("Assets/a.bin", "content", 0644);
  run("Assets/a.bin", PlanAction::kCopy, 7);
  EXPECT_EQ(errors(), std::vector<SyncError>{});
  EXPECT_EQ(test::mode_of(target_.at("Assets/a.bin")), 0644u);
}

// The folder was checked earlier in the run (and is trusted from the
// cache), then swapped for a link: the write itself refuses it.
TEST_F(TransferTest, FolderSwappedForALinkAfterTheCheckIsRefused) {
  outside_.write("x.png", "sentinel");
  source("Assets/sub/x.png", "new");
  source("Assets/sub/fresh.png", "new");
  target_.write("Assets/sub/x.png", "old");
  // Both ways of opening a folder are tried, with openat2 and component by component, because each
  // must refuse the link by itself.
  for (bool component_walk : {false, true}) {
    SCOPED_TRACE(component_walk);
    fs::Folder::use_openat2_for_testing(!component_walk);
    reset(target_.path());
    testing::remove_tree(target_.at("Assets/sub"));
    target_.mkdir("Assets/sub");
    // Puts Assets/sub into the state's folder cache while it is still a real folder. No refusal
    // here means that the transfers below start from a check that has gone stale.
    ASSERT_EQ(check_folder_chain(state_->folder_cache, target_.path(), "Assets/sub/x.png", true), std::nullopt);
    testing::remove_tree(target_.at("Assets/sub"));
    target_.symlink("Assets/sub", outside_.path());
    run("Assets/sub/x.png", PlanAction::kUpdate, 3);
    run("Assets/sub/fresh.png", PlanAction::kCopy, 3);
    EXPECT_EQ(errors(), (std::vector<SyncError>{{"Assets/sub/x.png", kLinkRefusal + target_.at("Assets/sub")},
                                                {"Assets/sub/fresh.png", kLinkRefusal + target_.at("Assets/sub")}}));
    EXPECT_EQ(outside_.read("x.png"), "sentinel");
    EXPECT_FALSE(outside_.exists("fresh.png"));
    std::filesystem::remove(target_.at("Assets/sub"));
  }
  // The switch is set on the class and not on one folder, so it would carry over into later tests.
  fs::Folder::use_openat2_for_testing(true);
}

// A folder keeps flipping between real and a link to the outside while
// transfers and deletes run below it: nothing outside may ever change.
TEST_F(TransferTest, RacingLinkSwapNeverWritesOutside) {
  outside_.write("victim.txt", "sentinel");
  source("Assets/sub/victim.txt", "overwritten!");
  target_.write("Assets/sub/victim.txt", "target copy");
  const std::string sub = target_.at("Assets/sub");
  const std::string parked = target_.at("Assets/sub.real");
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!stop.load()) {
      // Transfers and deletes work in the same folder meanwhile, so any of these steps may fail.
      // An exception leaving the thread would end the whole process, hence the error codes.
      std::error_code ec;
      std::filesystem::rename(sub, parked, ec);
      if (ec) continue;
      std::filesystem::create_symlink(outside_.path(), sub, ec);
      // The link stays for about as long as the real folder does after the swap back, so transfers
      // get a chance to meet both and the changes between them.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::filesystem::remove(sub, ec);
      std::filesystem::rename(parked, sub, ec);
      swaps.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  size_t refusals = 0;
  for (int i = 0; i < 400; ++i) {
    // Odd rounds keep the state of the round before, and with it a folder cache that may be out of
    // date.
    if (i % 2 == 0) reset(target_.path());  // half with the guard's cache, half without
    // A new name in each round makes the copy create a file, so one that went through the link
    // would show up as an extra entry outside.
    std::string fresh = "Assets/sub/new" + std::to_string(i) + ".txt";
    source(fresh, "x");
    run("Assets/sub/victim.txt", i % 3 == 0 ? PlanAction::kVerify : PlanAction::kUpdate, 12);
    run(fresh, PlanAction::kCopy, 1);
    plan_.file_deletes = {{"Assets/sub/victim.txt", false}};
    std::string error;
    auto pool = DeletionPool::start(1, error);
    delete_files(plan_, *state_, *pool);
    // rfind from position 0 tests for the prefix. Errors of an even round are counted again in the
    // odd round that shares its state, which does no harm as the total need only be above zero.
    for (const SyncError& e : errors()) refusals += e.message.rfind(kLinkRefusal, 0) == 0;
  }
  stop.store(true);
  // The thread uses local variables of this test and must have ended before they go; destroying a
  // std::thread that was not joined would also end the process.
  swapper.join();
  // These two checks show that the race took place: the folder was swapped and some operation did
  // meet the link. Without them the test could pass having proved nothing.
  EXPECT_GT(swaps.load(), 10);
  EXPECT_GT(refusals, 0u);
  EXPECT_EQ(outside_.read("victim.txt"), "sentinel");
  std::vector<fs::FolderEntry> entries;
  ASSERT_TRUE(fs::Folder::open_nofollow(outside_.path())->list(entries).ok());
  ASSERT_EQ(entries.size(), 1u);  // nothing new appeared outside
  EXPECT_EQ(entries[0].name, "victim.txt");
}

// Root ignores permission bits: the capability is dropped for this
// thread, and the transfer runs on it.
TEST_F(TransferTest, UnreadableSourceAndUnwritableTargetFolder) {
  struct Case {
    const char* name;
    bool unreadable_source;
    uint64_t size;
    PlanAction action;
    const char* message;
  };
  // A small copy gives the same message for a locked source and a locked folder, as one call does
  // it all. The chunked copy opens the source and the temporary file separately, so its message
  // tells which was refused.
  for (const Case& c : std::initializer_list<Case>{
           {"small copy", true, 10, PlanAction::kCopy, "Copy failed: Permission denied (os error 13)"},
           {"large copy", true, 8 * kMiB, PlanAction::kCopy, "Cannot open source: Permission denied (os error 13)"},
           {"verify", true, 10, PlanAction::kVerify, "Cannot open source: Permission denied (os error 13)"},
           {"small into locked folder", false, 10, PlanAction::kCopy, "Copy failed: Permission denied (os error 13)"},
           {"large into locked folder", false, 8 * kMiB, PlanAction::kCopy,
            "Cannot create temporary file: Permission denied (os error 13)"},
       }) {
    SCOPED_TRACE(c.name);
    reset(target_.path());
    testing::remove_tree(target_.at("Assets"));
    source("Assets/p.bin", test::pattern(c.size, 'p'), c.unreadable_source ? 0000 : 0644);
    target_.write("Assets/p.bin", "old");
    // Locked only after the old file is in place. Without write permission on the folder, no
    // temporary file can be created in it.
    if (!c.unreadable_source) testing::set_mode(target_.at("Assets"), 0555);
    {
      // Confined to the transfer, so that the checks and the clean-up after this block do not run
      // under the restriction.
      testing::ScopedNoDacOverride no_override;
      ASSERT_TRUE(testing::permission_bits_enforced());
      run("Assets/p.bin", c.action, c.size);
    }
    // Made writable again so that the next case can clear the folder.
    testing::set_mode(target_.at("Assets"), 0755);
    EXPECT_EQ(errors(), (std::vector<SyncError>{{"Assets/p.bin", c.message}}));
    EXPECT_EQ(target_.read("Assets/p.bin"), "old");
    EXPECT_TRUE(no_temp_files(target_.at("Assets")));
    EXPECT_FALSE(state_->stopped());
  }
}

// The argument of add is the total so far, not a step. With 10 planned, 4 counts 4, 3 adds nothing
// and 25 is capped at 10, which leaves finish nothing to do. The second transfer counts 2 and is
// topped up to 7, so the shared total is 17.
TEST(FileProgressTest, CountsEachTransferExactlyOnceUpToItsPlannedSize) {
  std::atomic<bool> cancel{false};
  RunState state(cancel, "/t");
  FileProgress grown(state, 10);
  grown.add(4);
  grown.add(3);   // never backwards
  grown.add(25);  // a file that grew counts its planned size only
  grown.finish();
  EXPECT_EQ(state.done_bytes.load(), 10u);
  FileProgress failed(state, 7);
  failed.add(2);
  failed.finish();
  EXPECT_EQ(state.done_bytes.load(), 17u);
}

}  // namespace
}  // namespace vellamir::sync
