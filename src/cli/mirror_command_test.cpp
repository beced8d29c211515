/*
 * Runs scan and sync on small real folder trees and checks the exit codes, the printed text and
 * the files left on disk. The fixture tests go through run(), which parses the words, gives
 * run_mirror string streams as its console and holds on to the core's state so that a hook can
 * watch it. Runs within one test share the same trees, so their order matters. Fault hooks play
 * slow drives, read errors and Ctrl-C. The last test starts the built program instead.
 */
#include "cli/mirror_command.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "cli/program_under_test.h"
#include "fsutil/fault_injection.h"
#include "fsutil/process.h"
#include "lib/core.h"
#include "testing/temp_dir.h"

namespace vellamir::cli {
namespace {

namespace stdfs = std::filesystem;

// The texts are picked so that the expected totals can be worked out by hand. In the source,
// "alpha", "bravo!" and "root file" are 5 + 6 + 9 = 20 bytes in 3 files to copy; in the target,
// extra.txt is the one file to delete, with 18 bytes. Both Library folders lie outside the default
// scope and must be neither copied nor deleted.
class MirrorCommandTest : public ::testing::Test {
 protected:
  MirrorCommandTest() {
    dir_.write("src/Assets/a.txt", "alpha");
    dir_.write("src/Assets/Art/b.png", "bravo!");
    dir_.write("src/readme.md", "root file");
    dir_.write("src/Library/cache.bin", "never synced");
    dir_.write("dst/Assets/extra.txt", "only in the target");
    dir_.write("dst/Library/keep.bin", "untouched");
  }

  struct Run {
    int code;
    std::string out;
    std::string err;
  };

  // Runs scan or sync in-process with the words of the command line.
  Run run(bool sync, std::vector<std::string> words, std::string answer = "", bool terminal = false) {
    // The words go through the real option parser. A failed parse only records a test failure
    // here, while value() below needs a parse that succeeded, so usage errors are tested through
    // the real program instead.
    auto parsed = parse_mirror_options(words, sync);
    EXPECT_TRUE(parsed.ok());
    std::ostringstream out, err;
    std::istringstream in(answer);
    Console console{out, err, in};
    console.input_is_terminal = terminal;
    console.error_is_terminal = terminal;
    int code = run_mirror(
        parsed.value(), sync, console,
        [this](EventSink events) {
          auto d = make_core_dispatcher(std::move(events));
          // Keeps a share in the core's state, so that a fault hook can watch the cancel flag
          // while run_mirror is still running. Each run replaces the state of the one before.
          state_ = d->context().state;
          return d;
        },
        interrupted_);
    return {code, out.str(), err.str()};
  }

  testing::TempDir dir_;
  // Atomic because a hook may set it on a copying thread while another thread reads it. The
  // fixture does not reset it between the runs of a test.
  std::atomic<bool> interrupted_{false};
  std::shared_ptr<AppState> state_;
};

TEST_F(MirrorCommandTest, ScanPrintsThePlanAndChangesNothing) {
  Run r = run(false, {dir_.at("src"), dir_.at("dst"), "--list"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  // The spaces are part of the check: print_counter pads the label to 11 columns and right-aligns
  // the count in 22, so changing either width breaks these strings.
  EXPECT_NE(r.out.find("  New                       3 files  20 B\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Delete          1 file, 0 folders  18 B\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  copy    Assets/Art/b.png  6 B  (New in source)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  delete  Assets/extra.txt  18 B  (Not in source)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Scope:  Assets, Packages, ProjectSettings and the files at the root\n"), std::string::npos);
  EXPECT_FALSE(dir_.exists("dst/Assets/a.txt"));

  // Without the root files readme.md drops out and 2 of the 3 new files remain. parse() throws on
  // text after the JSON value, so --json must print nothing else to out.
  Run json = run(false, {dir_.at("src"), dir_.at("dst"), "--json", "--folders", "Assets", "--no-root-files"});
  EXPECT_EQ(json.code, kExitOk);
  auto summary = nlohmann::ordered_json::parse(json.out);
  EXPECT_EQ(summary["copy"]["files"], 2);
  EXPECT_EQ(summary["scope"], (nlohmann::ordered_json{{"includeRootFiles", false}, {"folders", {"Assets"}}}));

  Run missing = run(false, {dir_.at("nowhere"), dir_.at("dst")});
  EXPECT_EQ(missing.code, kExitFailed);
  EXPECT_EQ(missing.err, "The source folder does not exist: " + dir_.at("nowhere") + "\n");
}

TEST_F(MirrorCommandTest, WithoutATerminalDeletionsAreRefusedUnlessAllowed) {
  // A deletion that is not confirmed holds back the whole sync, the copies included, which is why
  // a.txt must still be missing afterwards.
  Run refused = run(true, {dir_.at("src"), dir_.at("dst")});
  EXPECT_EQ(refused.code, kExitNotConfirmed);
  EXPECT_EQ(refused.err,
            "Not syncing: the plan would delete 1 file and 0 folders in the target, and there is no terminal to "
            "confirm that. Nothing was changed. Run again with --yes to allow the deletions.\n");
  EXPECT_TRUE(dir_.exists("dst/Assets/extra.txt"));
  EXPECT_FALSE(dir_.exists("dst/Assets/a.txt"));

  Run allowed = run(true, {dir_.at("src"), dir_.at("dst"), "--yes"});
  EXPECT_EQ(allowed.code, kExitOk) << allowed.err;
  EXPECT_NE(allowed.out.find("\nSynced in "), std::string::npos) << allowed.out;
  EXPECT_NE(allowed.out.find("  Copied                       3\n"), std::string::npos) << allowed.out;
  EXPECT_NE(allowed.out.find("  Deleted files                1\n"), std::string::npos) << allowed.out;
  EXPECT_FALSE(dir_.exists("dst/Assets/extra.txt"));
  EXPECT_EQ(dir_.read("dst/Assets/Art/b.png"), "bravo!");
  EXPECT_EQ(dir_.read("dst/Library/keep.bin"), "untouched");

  // Nothing left to delete: no question, nothing to do.
  Run again = run(true, {dir_.at("src"), dir_.at("dst")});
  EXPECT_EQ(again.code, kExitOk) << again.err;
  // This line is printed only for a plan with zero entries, so the files copied a moment ago must
  // have compared as unchanged.
  EXPECT_NE(again.out.find("Nothing to do: the target already mirrors the source."), std::string::npos);
}

// What a sync will keep for undo is said only when it keeps anything.
TEST_F(MirrorCommandTest, ThePlanSaysWhatASyncThatKeepsWillKeep) {
  struct Case {
    bool sync;
    std::vector<std::string> options;
    bool said;
  };
  const Case cases[] = {{false, {}, false}, {true, {}, true}, {true, {"--no-keep"}, false}};
  for (const Case& c : cases) {
    std::vector<std::string> words = {dir_.at("src"), dir_.at("dst")};
    words.insert(words.end(), c.options.begin(), c.options.end());
    Run r = run(c.sync, words);  // no terminal, no --yes: nothing changes
    // The only thing to keep is extra.txt with its 18 bytes, since the three new files replace
    // nothing.
    const bool said = r.out.find("\nKept for undo: 1 file, 18 B.\n") != std::string::npos;
    EXPECT_EQ(said, c.said) << c.sync << " " << r.out;
  }
  EXPECT_TRUE(dir_.exists("dst/Assets/extra.txt"));
}

// A file the source has at another place, and a folder: a "Move" row,
// entries that name where they come from, and the sync's count of files
// moved.
TEST_F(MirrorCommandTest, MovesHaveTheirOwnRowsInThePlanAndTheReport) {
  // All four files have the same 11 bytes and the same timestamp, so both places of a pair look
  // like one file that has moved.
  for (const char* path : {"src/Assets/New/moved.txt", "dst/Assets/Old/moved.txt",
                           "src/Assets/Characters/Sprites/a.png", "dst/Assets/Sprites/a.png"}) {
    dir_.write(path, "moved along");
    dir_.set_mtime(path, 1'600'000'000);
  }
  // A file the source lacks keeps Old from moving as a whole, so moved.txt gets a row of its own
  // and left.txt is deleted. Sprites holds nothing else and moves as one folder entry.
  dir_.write("dst/Assets/Old/left.txt", "not in the source");
  Run r = run(true, {dir_.at("src"), dir_.at("dst"), "--yes", "--list"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("  Move                      2 files  22 B\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  move    Assets/New/moved.txt  11 B  (Moved from Assets/Old/moved.txt)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  move    Assets/Characters/Sprites/  11 B  (Moved from Assets/Sprites/)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Moved                        2\n"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.read("dst/Assets/New/moved.txt"), "moved along");
  EXPECT_EQ(dir_.read("dst/Assets/Characters/Sprites/a.png"), "moved along");
  EXPECT_FALSE(dir_.exists("dst/Assets/Old"));
  EXPECT_FALSE(dir_.exists("dst/Assets/Sprites"));
}

// The limits reach the sync: each run prunes down to them before it starts.
TEST_F(MirrorCommandTest, KeepRunsLimitsTheRunsKeptInTheTarget) {
  for (int n = 1; n <= 4; ++n) {
    // The run before deleted extra.txt, so it is put back each time: a run needs something to
    // delete to have something to keep.
    dir_.write("dst/Assets/extra.txt", std::string(static_cast<size_t>(n), 'x'));
    Run r = run(true, {dir_.at("src"), dir_.at("dst"), "--yes", "--keep-runs", "2", "--keep-days=365"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
  }
  size_t runs = 0;
  for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator(dir_.at("dst/.vellamir/runs"))) ++runs;
  EXPECT_EQ(runs, 2u);
}

// A source that lost its Assets folder, or every file in it, would empty
// the target's: the sync refuses it even with --yes, unless the user names
// the mass deletion.
TEST_F(MirrorCommandTest, MassDeletionIsRefusedUnlessAllowed) {
  const std::string verdict =
      "The source has no files in the Assets folder: the sync would delete 1 file of the 1 in the target. "
      "Is this the right source folder?";
  // Two ways to have no files in Assets: "lost" has no such folder, "emptied" has Assets/Art with
  // nothing in it. The p.asset file gives both sources something in scope, so that the verdict
  // names the missing folder and not an empty source.
  for (const char* source : {"lost", "emptied"}) {
    SCOPED_TRACE(source);
    dir_.write(std::string(source) + "/ProjectSettings/p.asset", "p");
    if (std::string(source) == "emptied") dir_.mkdir("emptied/Assets/Art");
    const std::string target = std::string("dst-") + source;
    dir_.write(target + "/Assets/extra.txt", "only in the target");

    Run scanned = run(false, {dir_.at(source), dir_.at(target)});
    EXPECT_EQ(scanned.code, kExitOk) << scanned.err;
    EXPECT_NE(scanned.out.find("\nMass deletion: " + verdict + "\n"), std::string::npos) << scanned.out;

    for (bool terminal : {false, true}) {
      // Neither --yes nor a typed y on a terminal gets past the verdict; that takes the option
      // that names it.
      Run refused = run(true, {dir_.at(source), dir_.at(target), "--yes"}, "y\n", terminal);
      EXPECT_EQ(refused.code, kExitMassDeletion);
      EXPECT_NE(refused.err.find("Not syncing: " + verdict +
                                 " Nothing was changed. If this is really what you want, run again with "
                                 "--allow-mass-delete.\n"),
                std::string::npos)
          << refused.err;
      EXPECT_TRUE(dir_.exists(target + "/Assets/extra.txt"));
    }

    // Allowed, the deletions still need their own yes.
    Run unconfirmed = run(true, {dir_.at(source), dir_.at(target), "--allow-mass-delete"});
    EXPECT_EQ(unconfirmed.code, kExitNotConfirmed);
    EXPECT_TRUE(dir_.exists(target + "/Assets/extra.txt"));

    Run allowed = run(true, {dir_.at(source), dir_.at(target), "--yes", "--allow-mass-delete"});
    EXPECT_EQ(allowed.code, kExitOk) << allowed.err;
    EXPECT_FALSE(dir_.exists(target + "/Assets/extra.txt"));
    EXPECT_EQ(dir_.read(target + "/ProjectSettings/p.asset"), "p");
  }
}

TEST_F(MirrorCommandTest, ScanPrintsAssetsWithoutTheirMeta) {
  // Now a.txt has its partner. Art and b.png still lack theirs, which makes the 2, as a folder
  // counts as an asset too. gone.txt.meta has no gone.txt beside it and is the 1 orphan.
  dir_.write("src/Assets/a.txt.meta", "m");
  dir_.write("src/Assets/gone.txt.meta", "m");
  Run r = run(false, {dir_.at("src"), dir_.at("dst")});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("\nAsset/.meta check:\n"
                       "  2 assets without a .meta file. Unity will give these assets new identities; "
                       "references to them will break.\n"
                       "    Assets/Art\n"
                       "    Assets/Art/b.png\n"
                       "  1 .meta file without an asset:\n"
                       "    Assets/gone.txt.meta\n"),
            std::string::npos)
      << r.out;
  Run json = run(false, {dir_.at("src"), dir_.at("dst"), "--json"});
  auto summary = nlohmann::ordered_json::parse(json.out);
  EXPECT_EQ(summary["metaCheck"]["assetsWithoutMeta"], 2);
  EXPECT_TRUE(summary["massDeletion"].is_null());
}

TEST_F(MirrorCommandTest, OnATerminalDeletionsWaitForAYes) {
  Run declined = run(true, {dir_.at("src"), dir_.at("dst")}, "n\n", /*terminal=*/true);
  EXPECT_EQ(declined.code, kExitNotConfirmed);
  EXPECT_NE(declined.err.find("The sync will delete 1 file and 0 folders in the target. Continue? [y/N] "),
            std::string::npos);
  EXPECT_NE(declined.err.find("Nothing was changed.\n"), std::string::npos);
  EXPECT_TRUE(dir_.exists("dst/Assets/extra.txt"));

  Run no_answer = run(true, {dir_.at("src"), dir_.at("dst")}, "", /*terminal=*/true);  // end of input
  EXPECT_EQ(no_answer.code, kExitNotConfirmed);

  // A slow drive: the final flush takes a while, and the line says so.
  fs::ScopedFaultHook slow_drive([](fs::FsOp op, std::string_view) -> fs::Fault {
    // Only flushes are slowed, and nullopt lets the operation go ahead without a fault. The pause
    // gives the live line time to show its text about the drive.
    if (op == fs::FsOp::kFlush) std::this_thread::sleep_for(std::chrono::milliseconds(450));
    return std::nullopt;
  });
  Run accepted = run(true, {dir_.at("src"), dir_.at("dst")}, "y\n", /*terminal=*/true);
  EXPECT_EQ(accepted.code, kExitOk) << accepted.err;
  EXPECT_FALSE(dir_.exists("dst/Assets/extra.txt"));
  // The live line was drawn in place and erased at the end.
  EXPECT_NE(accepted.err.find("s  Writing everything to the drive \u2014 safe to remove it when this finishes\x1b[K"),
            std::string::npos)
      << accepted.err;
  EXPECT_NE(accepted.err.find("\rFinishing\u2026\x1b[K"), std::string::npos);
  // These four characters are a carriage return and the escape sequence that clears to the end of
  // the line, so the live line is gone at the end.
  EXPECT_EQ(accepted.err.substr(accepted.err.size() - 4), "\r\x1b[K");
}

TEST_F(MirrorCommandTest, ARunWithErrorsExitsWithFailure) {
  // Fails just the opening of b.png for reading. The hook compares the last part of the path, so
  // the name has no Assets/Art/ in front.
  fs::ScopedFaultHook hook([](fs::FsOp op, std::string_view name) -> fs::Fault {
    return op == fs::FsOp::kOpenRead && name == "b.png" ? fs::Fault(fs::OsError::of(fs::OsError::Kind::kInputOutput))
                                                        : std::nullopt;
  });
  Run r = run(true, {dir_.at("src"), dir_.at("dst"), "--yes", "--threads", "1"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.out.find("\nFinished with errors in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 error:\n  Assets/Art/b.png: Copy failed: Input/output error (os error 5)\n"),
            std::string::npos)
      << r.out;
  // One unreadable file makes the run fail but does not stop it: the others are still copied.
  EXPECT_EQ(dir_.read("dst/Assets/a.txt"), "alpha");
}

TEST_F(MirrorCommandTest, InterruptCancelsARunningCopyAndLeavesNoTemporaryFile) {
  // 9 MiB, so that the copy still has work left after its first chunk, when the cancel arrives.
  const std::string big(9 * 1024 * 1024, 'n');
  dir_.write("src/Assets/big.bin", big);
  dir_.write("dst/Assets/big.bin", "the old version");
  // The first chunk written into the temporary file raises the interrupt,
  // as Ctrl-C would, and holds the copy until the core has seen it.
  bool raised = false;
  fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view name) -> fs::Fault {
    if (op == fs::FsOp::kWrite && name == "big.bin.vellamir-tmp" && !raised) {
      raised = true;
      interrupted_ = true;
      // This thread is blocked here, so another one has to pass the interrupt on to the core. The
      // wait is at most 500 times 10 ms, or 5 seconds, so a cancel that never comes ends in a
      // failed test and not in a hang.
      for (int i = 0; i < 500 && !(state_ && state_->cancel_flag().load()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  });
  Run r = run(true, {dir_.at("src"), dir_.at("dst"), "--yes", "--threads", "1"});
  // Shows that the hook matched at all; under another temporary name the copy would simply finish.
  EXPECT_TRUE(raised);
  EXPECT_EQ(r.code, kExitCancelled) << r.out << r.err;
  EXPECT_NE(r.out.find("\nCancelled after "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Cancelling"), std::string::npos) << r.err;
  EXPECT_EQ(dir_.read("dst/Assets/big.bin"), "the old version");
  for (const auto& entry : stdfs::recursive_directory_iterator(dir_.at("dst")))
    EXPECT_EQ(entry.path().string().find(".vellamir-tmp"), std::string::npos) << entry.path();
}

TEST_F(MirrorCommandTest, InterruptDuringTheScanEndsItAsCancelled) {
  interrupted_ = true;  // before the scan begins: the core remembers the cancel
  // With --yes, a missing confirmation cannot be the reason why nothing was copied.
  Run r = run(true, {dir_.at("src"), dir_.at("dst"), "--yes"});
  EXPECT_EQ(r.code, kExitCancelled);
  EXPECT_NE(r.err.find("Cancelled.\n"), std::string::npos) << r.err;
  EXPECT_FALSE(dir_.exists("dst/Assets/a.txt"));
}

// The installed tool itself: exit codes and the refusal on a pipe.
TEST(VellamirCli, ExitCodesOfTheRealProgram) {
  testing::TempDir dir;
  dir.write("src/Assets/a.txt", "a");
  dir.write("dst/Assets/old.txt", "old");
  dir.write("wrong/ProjectSettings/p.asset", "p");
  struct Case {
    std::vector<std::string> args;
    // Plain numbers and not the kExit constants, so the values a shell sees are pinned: 0 done, 1
    // failed, 2 wrong usage, 3 not confirmed, 4 mass deletion.
    int code;
    std::string err_part;
  };
  // The cases share one pair of folders and run in this order. All but the last must leave the
  // target alone; the last one syncs, and the checks after the loop look at its result. The limits
  // are tried one step outside their range, with 0 and 3651.
  const Case cases[] = {
      {{"scan", dir.at("src")}, 2, "vellamir-cli scan: expected a SOURCE and a TARGET folder"},
      {{"sync", dir.at("src"), dir.at("dst")}, 3, "Not syncing: the plan would delete 1 file"},
      {{"scan", dir.at("missing"), dir.at("dst")}, 1, "The source folder does not exist: "},
      {{"sync", dir.at("wrong"), dir.at("dst"), "--yes"},
       4,
       "Not syncing: The source has no files in the Assets folder"},
      {{"sync", dir.at("src"), dir.at("dst"), "--yes", "--keep-runs", "0"},
       2,
       "vellamir-cli sync: --keep-runs needs a whole number from 1 to 1000, not '0'"},
      {{"sync", dir.at("src"), dir.at("dst"), "--yes", "--keep-days=3651"},
       2,
       "vellamir-cli sync: --keep-days needs a whole number from 1 to 3650, not '3651'"},
      {{"sync", dir.at("src"), dir.at("dst"), "--keep-days"}, 2, "--keep-days needs a whole number from 1 to 3650"},
      {{"scan", dir.at("src"), dir.at("dst"), "--keep-runs", "3"}, 2, "unknown option '--keep-runs'"},
      {{"sync", dir.at("src"), dir.at("dst"), "--yes", "--keep-runs", "2", "--keep-days", "1"}, 0, ""},
  };
  for (const Case& c : cases) {
    auto ran = fs::run_captured(program_under_test(), c.args);
    // If this fails the program did not run, and ran holds no result to read.
    ASSERT_TRUE(ran.ok()) << ran.error().text();
    EXPECT_EQ(ran->code, c.code) << c.args[0] << ": " << ran->err;
    EXPECT_NE(ran->err.find(c.err_part), std::string::npos) << ran->err;
  }
  EXPECT_FALSE(dir.exists("dst/Assets/old.txt"));
  EXPECT_EQ(dir.read("dst/Assets/a.txt"), "a");
}

}  // namespace
}  // namespace vellamir::cli
