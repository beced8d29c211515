/*
 * Runs the `run_sync` command through a real core dispatcher on folders inside a temporary
 * directory, then checks the returned JSON, the progress events and what is on disk. Plans are
 * built by hand and put straight into the state's plan store instead of coming from a scan, so a
 * test can give the run a plan that disagrees with the disk. Progress events are gathered in
 * `progress_` under `events_mutex_`, which a test takes before it reads them. Where the disk has
 * to change in the middle of a run, a fault hook makes the change at a chosen file operation.
 */
#include "lib/sync_command.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fsutil/fault_injection.h"
#include "lib/core.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

namespace stdfs = std::filesystem;
using json = nlohmann::ordered_json;

class SyncCommandTest : public ::testing::Test {
 protected:
  // The processor count is fixed at 8, so the default thread count that the tests expect does not
  // depend on the machine.
  SyncCommandTest()
      : dispatcher_(make_core_dispatcher(
            [this](const std::string& name, const nlohmann::ordered_json& payload) {
              // The run goes to the blocking pool, so an event can arrive on another thread than
              // the one that reads `progress_`.
              std::lock_guard lock(events_mutex_);
              if (name == "sync-progress") progress_.push_back(payload);
            },
            [] { return 8u; })) {}

  AppState& state() { return *dispatcher_->context().state; }

  // A plan with no work in it: one scope folder plus the root files. Neither root is created here,
  // so a test that needs a source file or an existing target must make it.
  scan::StoredPlan plan() const {
    scan::StoredPlan p;
    p.source_root = dir_.at("src");
    p.target_root = dir_.at("dst");
    p.scope_folders = {"Assets"};
    p.include_root_files = true;
    return p;
  }
  uint64_t store(scan::StoredPlan p) { return state().store_plan(std::move(p)); }

  // Waits for the outcome. A null `threads` counts as not given, and `keep` is left out, so these
  // runs keep what they replace or delete.
  CommandOutcome run_sync(uint64_t plan_id, uint64_t op_id, json threads = nullptr) {
    return dispatcher_->call_and_wait("run_sync", {{"planId", plan_id}, {"opId", op_id}, {"threads", threads}});
  }

  static scan::Transfer transfer(const std::string& path, uint64_t size,
                                 scan::PlanAction action = scan::PlanAction::kCopy) {
    return scan::Transfer{path, path, size, action};
  }

  testing::TempDir dir_;
  std::mutex events_mutex_;
  std::vector<nlohmann::ordered_json> progress_;
  // Declared last so that it is destroyed first: its event callback uses the mutex and the vector
  // above, which must outlive it.
  std::unique_ptr<Dispatcher> dispatcher_;
};

// A move that cannot be made is a copy and a deletion: the progress
// totals grow by them, so the run still ends at its totals.
TEST_F(SyncCommandTest, AMoveThatFallsBackCountsItsCopyAndDeletionInTheTotals) {
  dir_.write("src/Assets/a.png", "alpha");
  dir_.mkdir("dst/Assets");
  scan::StoredPlan p = plan();
  // The size matches the 5 bytes of "alpha", so the copy that stands in for the move adds exactly
  // 5 to the byte total.
  p.moves.push_back(scan::FileMove{"Assets/gone.png", "Assets/a.png", 5});  // gone since the scan
  CommandOutcome out = run_sync(store(std::move(p)), 5);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value["copied"], 1);
  EXPECT_EQ(out.value["moveFallbacks"].size(), 1u) << out.value.dump(1);
  std::lock_guard lock(events_mutex_);
  ASSERT_FALSE(progress_.empty());
  const auto& last = progress_.back();
  // The plan lists no transfers and no deletions, so these totals come from the fallback alone: 5
  // bytes and one file for the copy, one deletion for the old path, which counts as done although
  // the file was already gone.
  EXPECT_EQ(last["totalBytes"], 5);
  EXPECT_EQ(last["doneBytes"], 5);
  EXPECT_EQ(last["totalFiles"], 1);
  EXPECT_EQ(last["doneFiles"], 1);
  EXPECT_EQ(last["deleteTotal"], 1);
  EXPECT_EQ(last["deleteDone"], 1);
}

TEST_F(SyncCommandTest, EmptyPlanCreatesTheTargetAndReportsInFieldOrder) {
  scan::StoredPlan p = plan();
  // Two levels below the temporary directory's own content are missing as well as the target
  // itself, so the run has to create the whole chain.
  p.target_root = dir_.at("dst/new/deeper");
  CommandOutcome out = run_sync(store(std::move(p)), 4);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_TRUE(stdfs::is_directory(dir_.at("dst/new/deeper")));
  ASSERT_TRUE(out.value["durationMs"].is_number_unsigned());
  // The only field that varies from run to run is set to zero, so the rest can be compared as
  // exact text. Comparing text also pins the field order, which a comparison of JSON values would
  // be a poorer way to show.
  out.value["durationMs"] = 0;
  EXPECT_EQ(to_json_text(out.value),
            R"({"copied":0,"updated":0,"verifiedIdentical":0,"verifiedChanged":0,"deletedFiles":0,)"
            R"("deletedDirs":0,"bytesWritten":0,"durationMs":0,"cancelled":false,"errors":[],"errorCount":0,)"
            R"("threads":1,"keptRun":null,"moved":0,"moveFallbacks":[]})");
  // The operation guard must already be released when the caller gets its outcome, or the next
  // command would be refused as busy.
  EXPECT_FALSE(state().busy());
  std::lock_guard lock(events_mutex_);
  ASSERT_FALSE(progress_.empty());
  const auto& last = progress_.back();
  EXPECT_EQ(last["opId"], 4);
  EXPECT_EQ(last["phase"], "finalizing");
  EXPECT_EQ(last["etaSecs"], 0.0);
  EXPECT_EQ(last["bytesPerSec"], 0.0);
  EXPECT_EQ(last["costPerSec"], 0.0);
  EXPECT_EQ(last["threads"], 1);
}

TEST_F(SyncCommandTest, APlanRunsOnceAndAMissingPlanLeavesTheCoreIdle) {
  uint64_t id = store(plan());
  ASSERT_TRUE(run_sync(id, 1).ok);
  // The first id was spent by the run above, the second was not handed out here. Both get as far
  // as beginning an operation before the plan lookup fails, so the command has to release the
  // guard on that path.
  for (uint64_t plan_id : {id, uint64_t{999}}) {
    CommandOutcome again = run_sync(plan_id, 2);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "This scan result is no longer valid. Please scan again.");
    EXPECT_FALSE(state().busy());
    EXPECT_EQ(state().current_operation_id(), 0u);
  }
}

// The command reads its arguments first, then begins the operation, and takes the plan only after
// both succeed. Taking the plan earlier would spend it on a call that never runs.
TEST_F(SyncCommandTest, BusyOrMalformedCallsLeaveThePlanStored) {
  uint64_t id = store(plan());
  {
    // Holds operation 50 until the end of this block, so the call inside is refused before it
    // reaches the plan.
    auto guard = state().begin_operation(50);
    ASSERT_TRUE(guard.ok());
    CommandOutcome busy = run_sync(id, 51);
    EXPECT_EQ(busy.error, "Another scan or sync is already running.");
  }
  CommandOutcome malformed = dispatcher_->call_and_wait("run_sync", {{"planId", id}, {"threads", nullptr}});
  EXPECT_FALSE(malformed.ok);
  EXPECT_NE(malformed.error.find("`opId`"), std::string::npos) << malformed.error;
  CommandOutcome fractional = dispatcher_->call_and_wait("run_sync", {{"planId", id}, {"opId", 1}, {"threads", 2.5}});
  EXPECT_NE(fractional.error.find("`threads`"), std::string::npos) << fractional.error;
  EXPECT_FALSE(state().busy());
  // After three refused calls the plan is still stored, and the next line shows that it can still
  // be run.
  EXPECT_EQ(state().stored_plan_ids(), std::vector<uint64_t>{id});
  EXPECT_TRUE(run_sync(id, 52).ok);
}

TEST_F(SyncCommandTest, ReportedThreadCount) {
  struct Case {
    json threads;
    size_t transfers;
    bool with_delete;
    int expected;
  };
  // Asking for 8 threads with 3 transfers and no deletion reports 3, while one added deletion
  // leaves it at 8. Zero and -5 are raised to 1, and 100 is cut to 32. With no request the 8
  // processors count, but a plan without work reports 1.
  const Case cases[] = {
      {8, 3, false, 3},   {8, 3, true, 8},       {0, 3, true, 1},        {-5, 3, true, 1},
      {100, 3, true, 32}, {nullptr, 0, true, 8}, {nullptr, 0, false, 1}, {2, 40, false, 2},
  };
  for (const Case& c : cases) {
    scan::StoredPlan p = plan();
    // These sources do not exist. Failed transfers are listed in the result and do not fail the
    // command, so the thread count is still reported.
    for (size_t i = 0; i < c.transfers; ++i) p.transfers.push_back(transfer("Assets/missing" + std::to_string(i), 1));
    if (c.with_delete) p.file_deletes.push_back({"Assets/gone.txt", false});
    CommandOutcome out = run_sync(store(std::move(p)), 1, c.threads);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.value["threads"], c.expected) << c.threads << " " << c.transfers << " " << c.with_delete;
  }
}

TEST_F(SyncCommandTest, ErrorsBeyondAThousandAreCountedButNotListed) {
  scan::StoredPlan p = plan();
  for (int i = 0; i < 1500; ++i) p.transfers.push_back(transfer("Assets/missing" + std::to_string(i), 10));
  // One thread, so that the errors can be expected in plan order and the entries at 0 and 999 are
  // predictable.
  CommandOutcome out = run_sync(store(std::move(p)), 1, 1);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value["errorCount"], 1500);
  // The list stops at 1000 entries and keeps the earliest, while `errorCount` goes on to 1500.
  ASSERT_EQ(out.value["errors"].size(), 1000u);
  EXPECT_EQ(out.value["errors"][0]["path"], "Assets/missing0");
  EXPECT_EQ(out.value["errors"][0]["message"], "Cannot read source: No such file or directory (os error 2)");
  EXPECT_EQ(out.value["errors"][999]["path"], "Assets/missing999");
}

TEST_F(SyncCommandTest, TargetFolderRemovedDuringTheRunStopsIt) {
  // The contents serve as file names too. "aaaaa" is both first in the plan and the largest, and
  // it is the file whose opening triggers the removal below.
  const std::string sizes[] = {"aaaaa", "bbbb", "ccc", "dd", "e"};
  scan::StoredPlan p = plan();
  for (const std::string& content : sizes) {
    dir_.write("src/Assets/" + content + ".txt", content);
    p.transfers.push_back(transfer("Assets/" + content + ".txt", content.size()));
  }
  dir_.mkdir("dst/Assets");
  const std::string target = dir_.at("dst");
  bool removed = false;
  // The hook works by its side effect: it deletes the target when the first source is opened, then
  // returns no fault, so the open itself goes ahead. The `removed` flag keeps it to one deletion.
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view name) -> fs::Fault {
    if (op == fs::FsOp::kOpenRead && name == "aaaaa.txt" && !removed) {
      removed = true;
      stdfs::remove_all(target);
    }
    return std::nullopt;
  });
  CommandOutcome out = run_sync(store(std::move(p)), 1, 1);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_TRUE(removed);
  EXPECT_EQ(out.value["copied"], 0);
  // One error belongs to the file in progress. The other has an empty path because it concerns the
  // whole run, and it covers the remaining 5 - 1 = 4 files in one message instead of four.
  EXPECT_EQ(out.value["errorCount"], 2);
  ASSERT_EQ(out.value["errors"].size(), 2u);
  EXPECT_EQ(out.value["errors"][0]["path"], "Assets/aaaaa.txt");
  EXPECT_EQ(out.value["errors"][1]["path"], "");
  EXPECT_EQ(out.value["errors"][1]["message"],
            "Sync stopped: the target folder is no longer available (4 files not processed)");
  // The run must not bring back a target folder that disappeared under it.
  EXPECT_FALSE(stdfs::exists(target));
}

// Deletions come before folder creation and copying, so a cancel during the first deletion must
// leave the new folder and the new file unmade.
TEST_F(SyncCommandTest, CancelDuringDeletionSkipsEveryLaterPhase) {
  scan::StoredPlan p = plan();
  for (int i = 0; i < 4; ++i) {
    dir_.write("dst/Assets/old" + std::to_string(i), "x");
    p.file_deletes.push_back({"Assets/old" + std::to_string(i), false});
  }
  dir_.write("src/Assets/new.txt", "new");
  p.transfers.push_back(transfer("Assets/new.txt", 3));
  p.folders_to_create.push_back("Assets/Made");
  // Cancels from inside the run, at the moment a deletion reaches the disk. The id 9 has to match
  // the one given to `run_sync` below.
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view) -> fs::Fault {
    // A delete is a rename into the kept run when the run keeps.
    if (op == fs::FsOp::kRemoveFile || op == fs::FsOp::kRename)
      dispatcher_->call_and_wait("cancel_operation", {{"opId", 9}});
    return std::nullopt;
  });
  CommandOutcome out = run_sync(store(std::move(p)), 9, 1);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value["cancelled"], true);
  EXPECT_EQ(out.value["copied"], 0);
  // Being cancelled is reported by its own flag and adds no error for the work left undone.
  EXPECT_EQ(out.value["errors"], json::array());
  EXPECT_FALSE(dir_.exists("dst/Assets/new.txt"));
  EXPECT_FALSE(dir_.exists("dst/Assets/Made"));
  EXPECT_FALSE(state().busy());
}

TEST_F(SyncCommandTest, FolderCreationRefusesALinkOnTheWay) {
  testing::TempDir outside;
  scan::StoredPlan p = plan();
  dir_.mkdir("dst/Assets");
  dir_.symlink("dst/Assets/Linked", outside.path());
  dir_.write("dst/Assets/Taken", "a file where a folder goes");
  // One path through a link, one good path, one outside the scope, one taken by a file, and one
  // below that file. The good path must be made although others fail.
  p.folders_to_create = {"Assets/Linked/Inner", "Assets/Fine/Deep", "Library/Cache", "Assets/Taken",
                         "Assets/Taken/Inner"};
  CommandOutcome out = run_sync(store(std::move(p)), 1);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(to_json_text(out.value["errors"]),
            R"x([{"path":"Assets/Linked/Inner","message":"Refusing to go through a symbolic link / junction )x"
            R"x((created after the scan?): )x" +
                dir_.at("dst/Assets/Linked") +
                R"x("},)x"
                R"x({"path":"Assets/Taken","message":"Cannot create folder: File exists (os error 17)"},)x"
                R"x({"path":"Assets/Taken/Inner","message":")x" +
                dir_.at("dst/Assets/Taken") + R"x( is no longer a folder"}])x");
  EXPECT_EQ(dir_.read("dst/Assets/Taken"), "a file where a folder goes");
  EXPECT_TRUE(stdfs::is_directory(dir_.at("dst/Assets/Fine/Deep")));
  EXPECT_FALSE(dir_.exists("dst/Library"));  // out of scope: skipped without a message
  // Nothing may be created behind the link, even though its destination is a writable folder.
  EXPECT_TRUE(stdfs::is_empty(outside.path()));
}

TEST_F(SyncCommandTest, TargetThatIsALinkOrAFileIsRefusedAtTheStart) {
  testing::TempDir outside;
  dir_.write("src/Assets/a.txt", "a");
  dir_.symlink("dst", outside.path());
  dir_.write("file-target", "not a folder");
  dir_.symlink("link-to-file", dir_.at("file-target"));
  const std::string link_refusal = "Refusing to go through a symbolic link / junction (created after the scan?): ";
  struct Case {
    std::string target;
    std::string message;
  };
  // A link is refused whether it leads to a folder or to a file, and the message names the link,
  // not its destination. The last case has a file as its parent, so creating the target fails.
  const Case cases[] = {
      {dir_.at("dst"), link_refusal + dir_.at("dst")},
      {dir_.at("file-target"), dir_.at("file-target") + " is no longer a folder"},
      {dir_.at("link-to-file"), link_refusal + dir_.at("link-to-file")},
      {dir_.at("file-target/below"), "Cannot create the target folder: Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    scan::StoredPlan p = plan();
    p.target_root = c.target;
    p.transfers.push_back(transfer("Assets/a.txt", 1));
    p.file_deletes.push_back({"Assets/b.txt", false});
    CommandOutcome out = run_sync(store(std::move(p)), 1);
    ASSERT_TRUE(out.ok) << out.error;
    // The plan also holds a transfer and a deletion. A single error with an empty path shows that
    // the run stopped before trying either.
    ASSERT_EQ(out.value["errors"].size(), 1u) << c.target;
    EXPECT_EQ(out.value["errors"][0]["path"], "");
    EXPECT_EQ(out.value["errors"][0]["message"], c.message);
    EXPECT_EQ(out.value["copied"], 0);
  }
  EXPECT_TRUE(stdfs::is_empty(outside.path()));
  EXPECT_EQ(dir_.read("file-target"), "not a folder");
}

TEST_F(SyncCommandTest, AFailedFlushIsARunLevelError) {
  dir_.write("src/Assets/a.txt", "content");
  dir_.mkdir("dst/Assets");
  scan::StoredPlan p = plan();
  p.transfers.push_back(transfer("Assets/a.txt", 7));
  const std::string target = dir_.at("dst");
  // Just before the copy replaces the target file, the target folder moves
  // away and a link loop takes its path: the copy still lands (it works on
  // the open folder), but the folder can no longer be reached to flush it.
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view) -> fs::Fault {
    if (op == fs::FsOp::kRename && stdfs::exists(target)) {
      stdfs::rename(target, target + "-moved");
      stdfs::create_symlink(target, target);
    }
    return std::nullopt;
  });
  CommandOutcome out = run_sync(store(std::move(p)), 1);
  ASSERT_TRUE(out.ok) << out.error;
  // The copy still counts as done. The failed flush is reported with an empty path, for the run
  // and not against `a.txt`.
  EXPECT_EQ(out.value["copied"], 1);
  EXPECT_EQ(dir_.read("dst-moved/Assets/a.txt"), "content");
  EXPECT_EQ(to_json_text(out.value["errors"]),
            R"x([{"path":"","message":"Cannot flush the written files to the target disk: )x"
            R"x(Too many levels of symbolic links (os error 40)"}])x");
  EXPECT_EQ(out.value["errorCount"], 1);
}

// A slow drive takes its time over the final flush: the events say so
// while it lasts, with the elapsed time moving, and the last comes after.
TEST_F(SyncCommandTest, ASlowFlushIsSaidWhileItLasts) {
  dir_.write("src/Assets/a.txt", "content");
  scan::StoredPlan p = plan();
  p.transfers.push_back(transfer("Assets/a.txt", 7));
  fs::ScopedFaultHook slow_drive([](fs::FsOp op, std::string_view) -> fs::Fault {
    // Well above the 100 ms tick, so that more than one event falls within the flush.
    if (op == fs::FsOp::kFlush) std::this_thread::sleep_for(std::chrono::milliseconds(450));
    return std::nullopt;
  });
  CommandOutcome out = run_sync(store(std::move(p)), 2);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value["copied"], 1);
  std::lock_guard lock(events_mutex_);
  std::vector<uint64_t> flushing_at;
  for (const auto& event : progress_) {
    // Keeps only the events sent during the flush; their elapsed times are compared below to show
    // that the clock moves.
    if (!event["flushing"].get<bool>()) continue;
    EXPECT_EQ(event["phase"], "finalizing");
    flushing_at.push_back(event["elapsedMs"].get<uint64_t>());
  }
  ASSERT_GE(flushing_at.size(), 2u) << "a 450 ms flush spans several 100 ms ticks";
  EXPECT_GT(flushing_at.back(), flushing_at.front());
  EXPECT_FALSE(progress_.back()["flushing"].get<bool>()) << "the final event comes after it";
  EXPECT_EQ(progress_.back()["phase"], "finalizing");
}

}  // namespace
}  // namespace vellamir
