// Moves through the dispatcher, on real folders: what the scan plans, what
// the sync renames or copies instead, and undo giving the target back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lib/core.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

namespace stdfs = std::filesystem;
using json = nlohmann::ordered_json;

// Both trees get this one time, so a file and its moved twin differ in path alone. A fixed value
// also keeps the moment of the test run out of the comparison.
constexpr int64_t kTime = 1'700'000'000;

struct File {
  std::string path;
  std::string content;
  int64_t later = 0;  // seconds after kTime
};

// Every file and folder below `root` but the kept runs: content and time.
std::map<std::string, std::string> contents(const std::string& root) {
  // Keyed by path relative to the root, so two trees under different roots compare equal when they
  // hold the same things. A file's entry is its bytes, then " @" and its modification time. A
  // folder's entry leaves its time out, as adding or removing a child changes that.
  std::map<std::string, std::string> out;
  for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    // Only the top-level folder of this name is left out. Runs add to it, so a comparison that
    // included it would differ after each sync.
    if (rel == ".vellamir") {
      it.disable_recursion_pending();
      continue;
    }
    // Asked before is_directory, which follows links: a link to a folder would otherwise be listed
    // as a plain folder, and a link swapped for a folder would go unnoticed.
    if (it->is_symlink()) {
      out[rel] = "link";
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      out[rel] = "folder";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      out[rel] = text.str() + " @" + std::to_string(stdfs::last_write_time(it->path()).time_since_epoch().count());
    }
  }
  return out;
}

// gtest makes a new fixture for each test, so the cases of one table share a dispatcher and op_
// keeps counting across them. Each command takes ++op_ and so has its own id: the first case uses
// 1 for scan, 2 for run_sync, 3 for list_runs and 4 for undo_run, and the second case starts at 5.
class MovesTest : public ::testing::Test {
 protected:
  std::unique_ptr<Dispatcher> d_ = make_core_dispatcher(nullptr);
  uint64_t op_ = 0;

  void build(const testing::TempDir& dir, const std::string& root, const std::vector<File>& files) {
    dir.mkdir(root);
    // Made even when no file needs it, since the scan's scope names Assets.
    dir.mkdir(root + "/Assets");
    for (const File& f : files) {
      dir.write(root + "/" + f.path, f.content);
      // After the write, which would itself set the time to now.
      dir.set_mtime(root + "/" + f.path, kTime + f.later);
    }
  }
  CommandOutcome scan(const testing::TempDir& dir) {
    json scope = {{"folders", {"Assets"}}, {"includeRootFiles", true}};
    return d_->call_and_wait("scan",
                             {{"source", dir.at("src")}, {"target", dir.at("dst")}, {"scope", scope}, {"opId", ++op_}});
  }
};

TEST_F(MovesTest, TableOfMoves) {
  // What happens to the target between scan and run_sync, so that the plan no longer matches the
  // disk.
  enum class After { kNothing, kLinkAtDestination, kChangedAtItsOldPlace };
  struct Case {
    const char* name;
    std::vector<File> source;
    std::vector<File> target;
    After after_scan;
    // Counts files, also when their folder moves whole: three files in one moved folder give
    // planned 3 and folders 1. In each case moved plus fell_back equals planned, as in the last
    // one, where 1 moved and 1 copied again make 2.
    int planned;
    int folders;  // planned moves of whole folders
    int moved;
    int fell_back;
    const char* why = "";  // how the first fallback's message starts
  };
  // A file of the old folder that the source lacks keeps the folder from
  // moving as a whole.
  const File left_behind{"Assets/Old/gone.txt", "gone"};
  // Names the old path, so a case that expects this text must have its file at Assets/Old/a.png in
  // the target.
  const char* const kCopiedInstead = "Copied and deleted instead of moved from Assets/Old/a.png: ";
  const Case cases[] = {
      {"a file",
       {{"Assets/New/a.png", "alpha"}},
       {{"Assets/Old/a.png", "alpha"}, left_behind},
       After::kNothing,
       1,
       0,
       1,
       0},
      {"a folder, with a folder inside",
       {{"Assets/B/x", "1"}, {"Assets/B/y", "22"}, {"Assets/B/Sub/z", "333"}},
       {{"Assets/A/x", "1"}, {"Assets/A/y", "22"}, {"Assets/A/Sub/z", "333"}},
       After::kNothing,
       3,
       1,
       3,
       0},
      {"a folder moved below a new folder, a new file beside",
       {{"Assets/Characters/Art/x", "1"}, {"Assets/Characters/Art/y", "22"}, {"Assets/Characters/Art/new", "4444"}},
       {{"Assets/Art/x", "1"}, {"Assets/Art/y", "22"}},
       After::kNothing,
       2,
       1,
       2,
       0},
      {"a folder moved and renamed with one file changed: file by file",
       {{"Assets/B/x", "1"}, {"Assets/B/y", "22"}, {"Assets/B/z", "333", 60}},
       {{"Assets/A/x", "1"}, {"Assets/A/y", "22"}, {"Assets/A/z", "333"}},
       After::kNothing,
       2,
       0,
       2,
       0},
      {"an asset moved without its .meta",
       {{"Assets/New/a.png", "alpha"}},
       {{"Assets/a.png", "alpha"}, {"Assets/a.png.meta", "guid: 1"}},
       After::kNothing,
       1,
       0,
       1,
       0},
      {"an asset renamed with its .meta: the guid pairs both",
       {{"Assets/New/hero.png", "alpha"}, {"Assets/New/hero.png.meta", "fileFormatVersion: 2\nguid: 5e1f\n"}},
       {{"Assets/Old/a.png", "alpha"}, {"Assets/Old/a.png.meta", "fileFormatVersion: 2\nguid: 5e1f\n"}},
       After::kNothing,
       2,
       0,
       2,
       0},
      {"two identical candidates: no guess",
       {{"Assets/B/a", "same"}, {"Assets/C/a", "same"}},
       {{"Assets/a", "same"}},
       After::kNothing,
       0,
       0,
       0,
       0},
      {"into a folder that became a link after the scan: refused, copied instead",
       {{"Assets/New/a.png", "alpha"}},
       {{"Assets/Old/a.png", "alpha"}, left_behind},
       After::kLinkAtDestination,
       1,
       0,
       0,
       1,
       kCopiedInstead},
      {"a folder whose new place became a link after the scan: file by file, refused, copied instead",
       {{"Assets/New/a.png", "alpha"}},
       {{"Assets/Old/a.png", "alpha"}},
       After::kLinkAtDestination,
       1,
       1,
       0,
       1,
       kCopiedInstead},
      {"changed at its old place after the scan: copied, the changed file kept",
       {{"Assets/New/a.png", "alpha"}},
       {{"Assets/Old/a.png", "alpha"}, left_behind},
       After::kChangedAtItsOldPlace,
       1,
       0,
       0,
       1,
       kCopiedInstead},
      {"changed in a moved folder after the scan: the folder moved, the file copied again, the changed one kept",
       {{"Assets/New/a.png", "alpha"}, {"Assets/New/b.png", "beta"}},
       {{"Assets/Old/a.png", "alpha"}, {"Assets/Old/b.png", "beta"}},
       After::kChangedAtItsOldPlace,
       2,
       1,
       1,
       1,
       "Copied again after its folder was moved from Assets/Old: the file changed since the scan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no files or kept runs carry over from the case before.
    testing::TempDir dir;
    build(dir, "src", c.source);
    build(dir, "dst", c.target);
    dir.mkdir("outside");
    CommandOutcome plan = scan(dir);
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_EQ(plan.value["move"]["files"], c.planned) << plan.value["entries"].dump(1);
    int folders = 0;
    // A folder's move is an entry with isDir set; the moves of single files are not counted here.
    for (const auto& entry : plan.value["entries"]) folders += entry["action"] == "move" && entry["isDir"] ? 1 : 0;
    EXPECT_EQ(folders, c.folders) << plan.value["entries"].dump(1);
    EXPECT_TRUE(plan.value["massDeletion"].is_null());

    // The target has no Assets/New yet in these cases, so the link can take that name. It leads to
    // an empty folder beside both trees, where a write that followed it would show.
    if (c.after_scan == After::kLinkAtDestination) dir.symlink("dst/Assets/New", dir.at("outside"));
    // Changes both content and time after the plan was made, so the sync has to notice that this
    // is no longer the file it planned to move.
    if (c.after_scan == After::kChangedAtItsOldPlace) dir.write("dst/Assets/Old/a.png", "changed by the user");
    // What undo gives back: the target as the sync found it.
    const auto before = contents(dir.at("dst"));
    CommandOutcome run = d_->call_and_wait("run_sync", {{"planId", plan.value["planId"]}, {"opId", ++op_}});
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.value["moved"], c.moved);
    // ASSERT rather than EXPECT, as the next block reads element 0 and needs the size to be right.
    ASSERT_EQ(run.value["moveFallbacks"].size(), static_cast<size_t>(c.fell_back)) << run.value.dump(1);
    if (c.fell_back > 0) {
      const std::string why = run.value["moveFallbacks"][0]["message"];
      // rfind from position 0 can match only at the start, so this checks the prefix and leaves
      // the rest of the message free.
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
    // Here the copy that replaces the move meets the same link, so the run ends with an error and
    // the target can't equal the source. Every other case must end with equal trees, times
    // included.
    if (c.after_scan == After::kLinkAtDestination) {
      EXPECT_TRUE(stdfs::is_empty(dir.at("outside"))) << "written through a link";
      EXPECT_GE(run.value["errorCount"], 1) << run.value["errors"].dump(1);
      EXPECT_FALSE(dir.exists("dst/Assets/Old/a.png"));  // kept, as the plan deletes it
    } else {
      EXPECT_EQ(run.value["errorCount"], 0) << run.value["errors"].dump(1);
      EXPECT_EQ(contents(dir.at("dst")), contents(dir.at("src")));
    }

    // A folder moved whole is one rename in the journal; its files none.
    CommandOutcome runs = d_->call_and_wait("list_runs", {{"target", dir.at("dst")}, {"opId", ++op_}});
    ASSERT_TRUE(runs.ok) << runs.error;
    // The target is new in this case and has been synced once, so the last run listed is that
    // sync.
    const json& kept = runs.value["runs"].back();
    EXPECT_EQ(kept["foldersMoved"], c.after_scan == After::kLinkAtDestination ? 0 : c.folders) << kept.dump(1);
    // Journal entries and moved files are counted apart. The folder case with x, y and Sub/z has
    // moved 3 but one folder rename and no file renames; the asset renamed with its .meta has two
    // file renames and no folder.
    EXPECT_EQ(kept["filesMoved"], c.folders > 0 ? 0 : c.moved) << kept.dump(1);

    CommandOutcome undone = d_->call_and_wait("undo_run", {{"target", dir.at("dst")}, {"opId", ++op_}});
    ASSERT_TRUE(undone.ok) << undone.error;
    EXPECT_TRUE(undone.value["errors"].empty()) << undone.value["errors"].dump(1);
    // Compares times as well as bytes, so a file given back with a new modification time fails. In
    // the link cases the link itself must still be there.
    EXPECT_EQ(contents(dir.at("dst")), before);
  }
}

// Files moved are kept, not deleted: a reorganised Assets folder is no
// mass deletion, unless detection is off.
TEST_F(MovesTest, AMovedFileCountsAsKeptForTheMassDeletionCheck) {
  testing::TempDir dir;
  std::vector<File> source, target;
  // Each file has its own length, from 10 bytes for t0 to 21 for t11, so no two are identical and
  // each has one candidate to pair with. Equal contents would leave the pairing ambiguous, as in
  // the table's case of two identical candidates.
  for (int i = 0; i < 12; ++i) {
    source.push_back({"Assets/Characters/Art/t" + std::to_string(i) + ".png", std::string(10 + i, 'p')});
    target.push_back({"Assets/Art/t" + std::to_string(i) + ".png", std::string(10 + i, 'p')});
  }
  build(dir, "src", source);
  build(dir, "dst", target);
  CommandOutcome found = scan(dir);
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.value["move"]["files"], 12);
  EXPECT_EQ(found.value["delete"]["files"], 0);
  EXPECT_TRUE(found.value["massDeletion"].is_null()) << found.value["massDeletion"].dump();

  // Set only now, so the first scan ran with detection on. Neither tree changes between the two
  // scans, which leaves the variable as the sole cause of a different answer.
  testing::ScopedEnv off("VELLAMIR_BENCH_NO_MOVES", "1");
  CommandOutcome blind = scan(dir);
  ASSERT_TRUE(blind.ok) << blind.error;
  EXPECT_EQ(blind.value["move"]["files"], 0);
  // The same 12 files now count as deleted at the old place, which is every file the target had,
  // and so the check reports a reason.
  EXPECT_EQ(blind.value["delete"]["files"], 12);
  EXPECT_EQ(blind.value["massDeletion"]["reason"], "mostFilesDeleted");
}

}  // namespace
}  // namespace vellamir
