// Real drives as targets, as a user backs a project up to them: each drive
// a small loop image mounted with the driver Linux uses for it (exFAT,
// FAT32 and NTFS through their FUSE drivers, ext4, btrfs and xfs through
// the kernel's), each case a scan and sync through `vellamir-cli`'s own
// command. The table is drive x case; a machine without root, loop devices
// or the drivers skips each with one line saying what is missing.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/mirror_command.h"
#include "cli/undo_command.h"
#include "fsutil/fault_injection.h"
#include "fsutil/metadata.h"
#include "lib/core.h"
#include "scan/comparison.h"
#include "testing/drive_image.h"
#include "testing/file_modes.h"
#include "testing/temp_dir.h"

namespace vellamir::testing {
// Test names and failures show the drive by name.
void PrintTo(DriveType type, std::ostream* out) { *out << drive_type_name(type); }
}  // namespace vellamir::testing

namespace vellamir::cli {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::ordered_json;
using testing::DriveImage;
using testing::DriveType;

enum class Case {
  kFullMirror,
  kUndone,
  kTouchedAndChanged,
  kCaseRename,
  kRefusedNames,
  kFoldedPair,
  kLongNames,
  kPulledOut,
  kPulledOutWhileDeleting,
  kFolderMoved,
};

const char* case_name(Case c) {
  switch (c) {
    case Case::kFullMirror:
      return "FullMirror";
    case Case::kUndone:
      return "Undone";
    case Case::kTouchedAndChanged:
      return "TouchedAndChanged";
    case Case::kCaseRename:
      return "CaseRename";
    case Case::kRefusedNames:
      return "RefusedNames";
    case Case::kFoldedPair:
      return "FoldedPair";
    case Case::kLongNames:
      return "LongNames";
    case Case::kFolderMoved:
      return "FolderMoved";
    case Case::kPulledOut:
      return "PulledOut";
    case Case::kPulledOutWhileDeleting:
      return "PulledOutWhileDeleting";
  }
  return "";
}

// What the scan's warnings call each drive, and what its driver does
// that others do not. All three Windows file systems refuse the
// characters Windows refuses; the NTFS driver, mounted with Windows names
// as desktops mount it, also refuses the endings and reserved names. FAT's
// FUSE driver takes ASCII names only, and loses what a folder holds when it
// renames the folder.
struct DriveFacts {
  const char* scan_name = nullptr;  // null: no warning about names expected
  bool refuses_endings = false;
  bool ascii_names_only = false;
  bool empties_renamed_folders = false;
};

DriveFacts facts(DriveType type) {
  switch (type) {
    case DriveType::kExfat:
      return {"exFAT"};
    case DriveType::kFat32:
      return {"FAT", false, true, true};
    case DriveType::kNtfs:
      return {"NTFS", true};
    default:
      return {};
  }
}

constexpr int64_t kOld = 1'577'836'800;  // 2020-01-01, whole seconds as every drive keeps them

std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

void PrintTo(Case c, std::ostream* out) { *out << case_name(c); }

class DriveTest : public ::testing::TestWithParam<std::tuple<DriveType, Case>> {
 protected:
  void SetUp() override {
    auto made = DriveImage::make(type());
    if (!made) GTEST_SKIP() << made.error();
    drive_ = std::move(made).value();
    // Kernel drives also hold the source, so that copies share blocks
    // where the file system can (btrfs, xfs).
    src_ = is_fuse_drive(type()) ? scratch_.at("src") : drive_->mount_point() + "/src";
    dst_ = drive_->mount_point() + "/backup";
    stdfs::create_directories(src_ + "/Assets");
  }

  DriveType type() const { return std::get<0>(GetParam()); }

  void write(const std::string& relative, const std::string& content, int64_t mtime = kOld) {
    const std::string path = src_ + "/" + relative;
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    set_mtime(path, mtime);
  }
  static void set_mtime(const std::string& path, int64_t seconds) {
    ASSERT_TRUE(testing::set_times(path, seconds)) << path;
  }

  struct Run {
    int code = -1;
    ordered_json summary;  // the scan's plan
    ordered_json result;   // the sync's result (sync only)
    std::string err;
  };

  // `vellamir-cli scan|sync SRC DST --json --yes`, in this process.
  Run run(bool sync, std::vector<std::string> extra = {}) {
    std::vector<std::string> words{src_, dst_, "--json"};
    if (sync) words.push_back("--yes");
    words.insert(words.end(), extra.begin(), extra.end());
    auto parsed = parse_mirror_options(words, sync);
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    std::ostringstream out, err;
    std::istringstream in;
    Console console{out, err, in};
    std::atomic<bool> interrupted{false};
    Run r;
    r.code = run_mirror(
        parsed.value(), sync, console, [](EventSink events) { return make_core_dispatcher(std::move(events)); },
        interrupted);
    r.err = err.str();
    std::istringstream lines(out.str());
    std::string line;
    if (std::getline(lines, line)) r.summary = ordered_json::parse(line);
    if (std::getline(lines, line)) r.result = ordered_json::parse(line);
    return r;
  }

  // Files the plan would still write or delete, and case fixes.
  static uint64_t planned(const ordered_json& s) {
    return s["copy"]["files"].get<uint64_t>() + s["update"]["files"].get<uint64_t>() +
           s["verify"]["files"].get<uint64_t>() + s["delete"]["files"].get<uint64_t>() +
           s["delete"]["dirs"].get<uint64_t>();
  }
  void expect_nothing_planned() {
    Run again = run(false);
    EXPECT_EQ(again.code, kExitOk) << again.err;
    EXPECT_EQ(planned(again.summary), 0u) << again.summary.dump(1);
    EXPECT_EQ(again.summary["entries"].size(), 0u) << again.summary["entries"].dump(1);
  }

  static std::vector<std::string> error_messages(const ordered_json& result) {
    std::vector<std::string> out;
    for (const auto& e : result["errors"])
      out.push_back(e["path"].get<std::string>() + ": " + e["message"].get<std::string>());
    return out;
  }

  // Every file below the source's Assets is in the target with the same
  // bytes and, as the scan judges times, the same last-write time;
  // `missing` lists those the target must not have.
  void expect_mirrored(const std::set<std::string>& missing = {}) {
    for (const auto& entry : stdfs::recursive_directory_iterator(src_ + "/Assets")) {
      const std::string relative = stdfs::relative(entry.path(), src_).string();
      const std::string there = dst_ + "/" + relative;
      bool below_missing = false;
      for (const std::string& m : missing) below_missing = below_missing || relative.rfind(m, 0) == 0;
      if (below_missing) {
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(there))) << relative;
        continue;
      }
      ASSERT_TRUE(stdfs::exists(stdfs::symlink_status(there))) << relative;
      if (!entry.is_regular_file()) continue;
      std::ifstream a(entry.path(), std::ios::binary), b(there, std::ios::binary);
      std::string ca((std::istreambuf_iterator<char>(a)), {}), cb((std::istreambuf_iterator<char>(b)), {});
      EXPECT_TRUE(ca == cb) << relative << " differs";
      auto ms = fs::symlink_metadata(entry.path().string());
      auto mt = fs::symlink_metadata(there);
      ASSERT_TRUE(ms.ok() && mt.ok()) << relative;
      const int64_t apart = ms->modified > mt->modified ? ms->modified - mt->modified : mt->modified - ms->modified;
      EXPECT_LE(static_cast<uint64_t>(apart), scan::kTimeTolerance) << relative << ": the time was not kept";
    }
  }

  // Every file of the target but the kept runs, with its bytes and time,
  // by the names the drive lists.
  std::map<std::string, std::pair<std::string, int64_t>> target_files() const {
    std::map<std::string, std::pair<std::string, int64_t>> out;
    for (auto it = stdfs::recursive_directory_iterator(dst_); it != stdfs::recursive_directory_iterator(); ++it) {
      const std::string relative = stdfs::relative(it->path(), dst_).generic_string();
      if (relative == ".vellamir") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      auto meta = fs::symlink_metadata(it->path().string());
      out[relative] = {std::string((std::istreambuf_iterator<char>(in)), {}), meta.ok() ? meta->modified : 0};
    }
    return out;
  }

  // No temporary file or letter-case temporary name anywhere in the target.
  void expect_no_debris() {
    if (!stdfs::exists(dst_)) return;
    for (const auto& entry : stdfs::recursive_directory_iterator(dst_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".vellamir-"), std::string::npos) << entry.path();
    }
  }

  // `vellamir-cli undo DST --yes`, in this process.
  void undo() {
    std::ostringstream out, err;
    std::istringstream in;
    Console console{out, err, in};
    std::atomic<bool> interrupted{false};
    EXPECT_EQ(run_undo(
                  {dst_, "--yes"}, console, [](EventSink events) { return make_core_dispatcher(std::move(events)); },
                  interrupted),
              kExitOk)
        << out.str() << err.str();
  }

  // A sync on one thread during which the drive is pulled out, at the
  // first `op` on `name`: the hook only picks the moment, the failures that
  // follow are the driver's own.
  Run sync_pulling_out(fs::FsOp when, std::string_view name) {
    bool done = false;
    std::string pulled;
    fs::ScopedFaultHook hook([&](fs::FsOp op, std::string_view on) -> fs::Fault {
      if (op == when && on == name && !done) {
        done = true;
        pulled = drive_->pull_out();
      }
      return std::nullopt;
    });
    Run r = run(true, {"--threads", "1"});
    EXPECT_TRUE(done);
    EXPECT_EQ(pulled, "");
    return r;
  }
  // The entry being worked on fails, then one line stops the run: not one
  // error per entry left.
  static void expect_one_stop(const Run& r, int not_processed) {
    EXPECT_EQ(r.code, kExitFailed);
    const auto errors = error_messages(r.result);
    ASSERT_EQ(errors.size(), 2u) << r.result["errors"].dump(1);
    EXPECT_EQ(errors.back(), ": Sync stopped: the target folder is no longer available (" +
                                 std::to_string(not_processed) + " files not processed)");
    EXPECT_EQ(r.result["errorCount"], 2);
  }
  // The drive back in, a sync completes and leaves no temporary file.
  void plug_in_and_sync_again() {
    ASSERT_EQ(drive_->plug_in(), "");
    Run again = run(true);
    EXPECT_EQ(again.code, kExitOk) << again.err << again.result.dump(1);
    expect_mirrored();
    expect_no_debris();
    expect_nothing_planned();
  }

  testing::TempDir scratch_;
  std::unique_ptr<DriveImage> drive_;
  std::string src_, dst_;
};

TEST_P(DriveTest, Case) {
  const Case c = std::get<1>(GetParam());
  const std::string drive = testing::drive_type_name(type());
  SCOPED_TRACE(drive + " x " + case_name(c));
  switch (c) {
    case Case::kFullMirror: {
      write("Assets/a.txt", "alpha");
      write("Assets/Art/Deep/b.bin", random_bytes(100 * 1024, 1));
      write("Assets/Art/Deep/empty.txt", "");
      stdfs::create_directories(src_ + "/Assets/Empty");
      write("ProjectSettings/p.asset", "settings");
      write("root.txt", "at the root");
      // FAT's FUSE driver writes about a megabyte a second: its chunked
      // copy is covered on the other drives.
      if (type() != DriveType::kFat32) write("Assets/big.bin", random_bytes((8 << 20) + 1, 2));
      Run r = run(true);
      ASSERT_EQ(r.code, kExitOk) << r.err << r.result.dump(1);
      expect_mirrored();
      EXPECT_TRUE(stdfs::is_directory(dst_ + "/Assets/Empty"));
      EXPECT_TRUE(stdfs::exists(dst_ + "/ProjectSettings/p.asset"));
      EXPECT_TRUE(stdfs::exists(dst_ + "/root.txt"));
      expect_nothing_planned();
      break;
    }
    case Case::kTouchedAndChanged: {
      write("Assets/touched.txt", "alpha");
      write("Assets/changed.txt", "bravo");
      write("Assets/same.txt", "charlie");
      ASSERT_EQ(run(true).code, kExitOk);
      // A new time alone, and a same-size edit made right after the copy:
      // the target must still carry the old time for the edit to show.
      set_mtime(src_ + "/Assets/touched.txt", kOld + 86400);
      write("Assets/changed.txt", "BRAVO", static_cast<int64_t>(::time(nullptr)));
      Run scanned = run(false);
      EXPECT_EQ(scanned.summary["verify"]["files"], 2) << scanned.summary.dump(1);
      Run r = run(true);
      ASSERT_EQ(r.code, kExitOk) << r.err << r.result.dump(1);
      EXPECT_EQ(r.result["verifiedIdentical"], 1);
      EXPECT_EQ(r.result["verifiedChanged"], 1);
      expect_mirrored();
      expect_nothing_planned();
      break;
    }
    case Case::kCaseRename: {
      write("Assets/Readme.txt", "read me");
      write("Assets/Art/x.png", "png");
      ASSERT_EQ(run(true).code, kExitOk);
      stdfs::rename(src_ + "/Assets/Readme.txt", src_ + "/Assets/README.txt");
      stdfs::rename(src_ + "/Assets/Art", src_ + "/Assets/ART");
      Run r = run(true);
      if (facts(type()).empties_renamed_folders) {
        // Said, not hidden; the next sync copies the folder's files again.
        EXPECT_EQ(error_messages(r.result),
                  (std::vector<std::string>{"Assets/ART: Cannot fix the letter case: the target drive lost what the "
                                            "folder held when it renamed it; the next sync copies it again"}));
        r = run(true);
        EXPECT_EQ(r.result["copied"], 1);
      }
      ASSERT_EQ(r.code, kExitOk) << r.err << r.result.dump(1);
      std::set<std::string> names;
      for (const auto& e : stdfs::directory_iterator(dst_ + "/Assets")) names.insert(e.path().filename().string());
      EXPECT_EQ(names, (std::set<std::string>{"ART", "README.txt"}));
      expect_mirrored();
      expect_no_debris();
      expect_nothing_planned();
      break;
    }
    case Case::kRefusedNames: {
      write("Assets/ok.txt", "fine");
      write("Assets/a:b.txt", "colon");
      write("Assets/q?/inside.txt", "below a refused folder");
      write("Assets/trail.", "a trailing dot");
      write("Assets/aux.txt", "a reserved name");
      const DriveFacts f = facts(type());
      std::set<std::string> refused;
      if (f.scan_name != nullptr) refused = {"Assets/a:b.txt", "Assets/q?", "Assets/q?/inside.txt"};
      if (f.refuses_endings) refused.insert({"Assets/trail.", "Assets/aux.txt"});

      Run scanned = run(false);
      std::vector<std::string> name_warnings;
      for (const auto& w : scanned.summary["warnings"])
        if (w.get<std::string>().rfind("The target drive", 0) == 0) name_warnings.push_back(w);
      if (f.scan_name == nullptr) {
        EXPECT_TRUE(name_warnings.empty()) << scanned.summary["warnings"].dump(1);
      } else {
        const std::string head = std::string("The target drive (") + f.scan_name + ") ";
        EXPECT_EQ(name_warnings,
                  (std::vector<std::string>{
                      head + "cannot hold the name of Assets/a:b.txt: Windows drives refuse the character \":\".",
                      head + "may not hold the name of Assets/aux.txt: Windows drives refuse the reserved name "
                             "\"aux\".",
                      head + "cannot hold the name of Assets/q?: Windows drives refuse the character \"?\".",
                      head + "may not hold the name of Assets/trail.: Windows drives refuse a name ending in a dot.",
                  }));
      }

      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round + 1));
        Run r = run(true);
        EXPECT_EQ(r.code, refused.empty() ? kExitOk : kExitFailed) << r.err;
        std::set<std::string> failed;
        for (const auto& e : r.result["errors"]) {
          const std::string path = e["path"];
          failed.insert(path);
          // The folder a file lies in is the name the drive refused.
          const std::string name = path == "Assets/q?/inside.txt" ? "q?" : stdfs::path(path).filename().string();
          EXPECT_NE(e["message"].get<std::string>().find("the target drive does not accept the name \"" + name +
                                                         "\" (Windows drives refuse"),
                    std::string::npos)
              << e["message"];
        }
        EXPECT_EQ(failed, refused);
        EXPECT_EQ(r.result["errorCount"].get<size_t>(), refused.size());
        expect_mirrored(refused);
        expect_no_debris();
      }
      break;
    }
    case Case::kFoldedPair: {
      // Final and medial sigma: different lower-cased, one name on a
      // drive that upper-cases. Neither goes, whatever the drive.
      write("Assets/\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82.txt", "final sigma");
      write("Assets/\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83.txt", "medial sigma");
      write("Assets/keep.txt", "keep");
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round + 1));
        Run r = run(true, {"--threads", "2"});
        ASSERT_EQ(r.code, kExitOk) << r.err << r.result.dump(1);
        const auto& warnings = r.summary["warnings"];
        EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                            "Skipped source entry Assets/\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83.txt: another entry has the "
                            "same name in a different letter case"),
                  warnings.end())
            << warnings.dump(1);
        EXPECT_EQ(r.result["copied"], round == 0 ? 1 : 0);
        std::set<std::string> names;
        for (const auto& e : stdfs::directory_iterator(dst_ + "/Assets")) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"keep.txt"}));
      }
      break;
    }
    case Case::kLongNames: {
      const std::string longest(255, 'a');
      const std::string temp_overflows(243, 'b');
      std::string two_byte;  // 127 x U+00E9: 254 bytes
      for (int i = 0; i < 127; ++i) two_byte += "\xC3\xA9";
      const std::string folder(240, 'd');
      write("Assets/" + longest, "255 bytes");
      write("Assets/" + temp_overflows, "243 bytes");
      write("Assets/" + two_byte, "254 bytes of two-byte letters");
      write("Assets/" + folder + "/" + std::string(250, 'e'), "deep");
      write("Assets/C" + std::string(240, 'c'), "its case changes");
      std::set<std::string> refused;
      if (facts(type()).ascii_names_only) refused.insert("Assets/" + two_byte);
      Run r = run(true);
      EXPECT_EQ(r.result["errorCount"].get<size_t>(), refused.size()) << r.result.dump(1);
      expect_mirrored(refused);
      // A letter-case fix of a long name goes through a temporary name too.
      stdfs::rename(src_ + "/Assets/C" + std::string(240, 'c'), src_ + "/Assets/c" + std::string(240, 'c'));
      Run fixed = run(true);
      EXPECT_EQ(fixed.result["errorCount"].get<size_t>(), refused.size()) << fixed.result.dump(1);
      EXPECT_EQ(fixed.result["updated"], 1);
      EXPECT_TRUE(stdfs::exists(dst_ + "/Assets/c" + std::string(240, 'c')));
      expect_mirrored(refused);
      expect_no_debris();
      if (refused.empty()) expect_nothing_planned();
      break;
    }
    case Case::kPulledOut: {
      write("Assets/a.bin", random_bytes(256 * 1024, 3));
      write("Assets/b.bin", random_bytes(128 * 1024, 4));
      write("Assets/c.bin", random_bytes(64 * 1024, 5));
      write("Assets/d.bin", random_bytes(32 * 1024, 6));
      // Pulled while the second file (largest first) is being written.
      Run r = sync_pulling_out(fs::FsOp::kWrite, "b.bin.vellamir-tmp");
      expect_one_stop(r, 2);
      EXPECT_EQ(r.result["copied"], 1);
      plug_in_and_sync_again();
      break;
    }
    case Case::kUndone: {
      // Undo gives back the bytes and times the drive held, whatever the
      // driver does to a file it renames.
      write("Assets/a.txt", "alpha");
      write("Assets/Art/b.bin", random_bytes(70 * 1024, 2));
      write("Assets/Art/Old/c.txt", "gone soon");
      write("Assets/Case.txt", "case");
      ASSERT_EQ(run(true).code, kExitOk);
      const auto before = target_files();
      write("Assets/a.txt", "alpha, longer now", kOld + 100);
      write("Assets/Art/b.bin", random_bytes(70 * 1024, 3), kOld + 200);
      stdfs::remove_all(src_ + "/Assets/Art/Old");
      stdfs::rename(src_ + "/Assets/Case.txt", src_ + "/Assets/CASE.txt");
      write("Assets/New/n.txt", "new");
      Run synced = run(true);
      ASSERT_EQ(synced.code, kExitOk) << synced.err << synced.result.dump(1);
      undo();
      const auto after = target_files();
      EXPECT_EQ(after.size(), before.size());
      for (const auto& [path, file] : before) {
        auto found = after.find(path);
        ASSERT_NE(found, after.end()) << path << " not given back";
        EXPECT_TRUE(found->second.first == file.first) << path << " differs";
        const int64_t apart = std::abs(found->second.second - file.second);
        EXPECT_LE(static_cast<uint64_t>(apart), scan::kTimeTolerance) << path << ": the time was not kept";
      }
      break;
    }
    case Case::kFolderMoved: {
      // A folder moved in the source is moved in the target, not copied
      // again: renamed whole, or entry by entry on FAT, whose FUSE driver
      // empties a folder it renames. Undo puts it back.
      write("Assets/Art/a.txt", "alpha");
      write("Assets/Art/Deep/b.bin", random_bytes(70 * 1024, 4));
      stdfs::create_directories(src_ + "/Assets/Art/Empty");
      ASSERT_EQ(run(true).code, kExitOk);
      const auto before = target_files();
      stdfs::create_directories(src_ + "/Assets/Characters");
      stdfs::rename(src_ + "/Assets/Art", src_ + "/Assets/Characters/Art");
      Run moved = run(true);
      ASSERT_EQ(moved.code, kExitOk) << moved.err << moved.result.dump(1);
      EXPECT_EQ(moved.summary["move"]["files"], 2) << moved.summary.dump(1);
      EXPECT_EQ(moved.summary["delete"]["dirs"], 0) << moved.summary.dump(1);
      EXPECT_EQ(moved.result["moved"], 2) << moved.result.dump(1);
      EXPECT_TRUE(moved.result["moveFallbacks"].empty()) << moved.result.dump(1);
      EXPECT_EQ(moved.result["bytesWritten"], 0) << moved.result.dump(1);
      expect_mirrored();
      EXPECT_FALSE(stdfs::exists(dst_ + "/Assets/Art"));
      expect_nothing_planned();
      undo();
      EXPECT_EQ(target_files(), before);
      EXPECT_TRUE(stdfs::is_directory(dst_ + "/Assets/Art/Empty"));
      EXPECT_FALSE(stdfs::exists(dst_ + "/Assets/Characters"));
      break;
    }
    case Case::kPulledOutWhileDeleting: {
      write("Assets/keep.txt", "keep");
      for (const char* extra : {"Assets/x1.txt", "Assets/x2.txt", "Assets/x3.txt"}) write(extra, "to be deleted");
      ASSERT_EQ(run(true).code, kExitOk);
      for (const char* extra : {"/Assets/x1.txt", "/Assets/x2.txt", "/Assets/x3.txt"}) stdfs::remove(src_ + extra);
      write("Assets/new1.txt", "new one");
      write("Assets/new2.txt", "new two");
      // Pulled at the first deletion: no transfer has started.
      // The run keeps what it deletes: the first deletion is a rename.
      Run r = sync_pulling_out(fs::FsOp::kRename, "x1.txt");
      expect_one_stop(r, 2);
      plug_in_and_sync_again();
      EXPECT_FALSE(stdfs::exists(dst_ + "/Assets/x3.txt"));
      break;
    }
  }
}

std::vector<std::tuple<DriveType, Case>> table() {
  std::vector<std::tuple<DriveType, Case>> rows;
  for (DriveType d :
       {DriveType::kExfat, DriveType::kFat32, DriveType::kNtfs, DriveType::kExt4, DriveType::kBtrfs, DriveType::kXfs}) {
    for (Case c :
         {Case::kFullMirror, Case::kUndone, Case::kTouchedAndChanged, Case::kCaseRename, Case::kRefusedNames,
          Case::kFoldedPair, Case::kLongNames, Case::kPulledOut, Case::kPulledOutWhileDeleting, Case::kFolderMoved}) {
      // Only a drive whose driver is a process of its own can be pulled
      // out here.
      const bool pulled = c == Case::kPulledOut || c == Case::kPulledOutWhileDeleting;
      if (pulled && !testing::is_fuse_drive(d)) continue;
      rows.emplace_back(d, c);
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveTest, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<std::tuple<DriveType, Case>>& info) {
                           return std::string(testing::drive_type_name(std::get<0>(info.param))) + "_" +
                                  case_name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace vellamir::cli
