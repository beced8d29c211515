// The decision table, the time rule, the letter-case check and the
// protections, over real folder fixtures scanned end to end.
#include "scan/comparison.h"

#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "scan/scan_test_util.h"
#include "testing/privileges.h"

namespace vellamir::scan {
namespace {

using testing::TempDir;
using testutil::build_tree;
using testutil::render;
using testutil::scan_pair;
using testutil::scope_of;

// Each string of a fixture is one path: a trailing slash makes a folder, ":5" a file of 5 bytes,
// "@" shifts its time by that many 100 ns ticks, "->" makes a link and "=" gives the file's
// content. Files without "@" compare as equal in time across the two trees, so a case that leaves
// it out tests name, size or place alone. The tables fill the members by position, so the order
// here must stay in step with them.
struct PlanCase {
  const char* name;
  std::vector<std::string> source;
  std::vector<std::string> target;  // {"-"}: the target does not exist
  SyncScope scope;
  // Rendered lines: counters, entries, deletes, created folders, transfers, folder moves, file
  // moves, warnings. This is the order of printing, not of execution: file moves come after the
  // case fixes here, yet one case below depends on moves running first. Counters read files/bytes,
  // and delete reads files/bytes/folders; "keep" and "move" appear only when they are not zero.
  std::vector<std::string> expected;
};

// Builds both trees in a temporary folder of its own, scans the pair end to end and returns the
// rendered plan. A failed scan comes back as one line starting with "error", which matches no
// expected list, so the loop over the cases reports it and goes on.
std::vector<std::string> run_case(const PlanCase& c, ScanPool::ThreadHook hook = {}) {
  TempDir t;
  build_tree(t, "src", c.source);
  // A single "-" leaves dst uncreated, which is not the same as a target holding just an empty
  // Assets folder: the scan gets a path that does not exist, and the plan must then create Assets
  // itself.
  if (!(c.target.size() == 1 && c.target[0] == "-")) build_tree(t, "dst", c.target);
  auto result = scan_pair(t.at("src"), t.at("dst"), c.scope, 2, {}, std::move(hook));
  if (!result) return {"error " + result.error().message};
  return render(result.value());
}

const SyncScope kAssets = scope_of({"Assets"});
// The zero in "unchanged" matters as well: two equal trees give "unchanged 2/3", not this line. A
// case that expects it therefore shows that the files were left out of the comparison, not that
// they were found equal.
const char* const kNothing = "counters copy 0/0 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0";

// A new and a deleted file in one case must differ in name, as Readme.md and old.txt do; otherwise
// they could pair as a move and change the counters. The time rule is tried in both directions: a
// target 20000000 ticks earlier is equal, one 20000001 ticks later is not, and as the sizes agree
// the plan verifies the file instead of updating it.
TEST(ComparisonTest, DecisionTable) {
  // Old holds three 1-byte files and Sub, so delete is 3/3/2, while its folder-delete says dirs=1
  // because that number leaves out the folder itself. Where a file replaces the folder Thing,
  // delete is 2/3/1: Thing counts as the update and just its subfolder b as deleted. "keep" adds
  // the deleted files to those written over, at their target sizes: Notes.txt with 4 bytes over 5
  // gives keep 1/5. A pure letter-case fix adds an update of 0 bytes and still counts as
  // unchanged, hence update 2/4 and unchanged 1/3.
  const std::vector<PlanCase> cases = {
      {"new file",
       {"Assets/a.png:5"},
       {"Assets/"},
       kAssets,
       {"counters copy 1/5 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0", "entry copy/new Assets/a.png 5",
        "transfer copy Assets/a.png 5"}},
      {"time rule: exactly 2 s is equal, 2 s and 100 ns is not",
       {"Assets/a.png:5", "Assets/b.png:6"},
       {"Assets/a.png:5@-20000000", "Assets/b.png:6@20000001"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 1/6 delete 0/0/0 unchanged 1/5", "entry verify/mtime Assets/b.png 6",
        "transfer verify Assets/b.png 6"}},
      {"size differs",
       {"Assets/a.png:5"},
       {"Assets/a.png:4"},
       kAssets,
       {"counters copy 0/0 update 1/5 verify 0/0 delete 0/0/0 unchanged 0/0 keep 1/4",
        "entry update/size Assets/a.png 5", "transfer update Assets/a.png 5"}},
      {"letter case only, and letter case with another size",
       {"Assets/Readme.md:3", "Assets/Notes.txt:4"},
       {"Assets/README.md:3", "Assets/NOTES.txt:5"},
       kAssets,
       {"counters copy 0/0 update 2/4 verify 0/0 delete 0/0/0 unchanged 1/3 keep 1/5",
        "entry update/size Assets/Notes.txt 4", "entry update/case Assets/Readme.md 3",
        "case-fix Assets/NOTES.txt -> Assets/Notes.txt",
        "case-fix Assets/README.md -> Assets/Readme.md counts-as-update", "transfer update Assets/Notes.txt 4"}},
      {"letter case of a folder; its files compare by their own names",
       {"Assets/Art/a.png:1", "Assets/Art/b.png:2"},
       {"Assets/ART/a.png:1", "Assets/ART/b.png:3"},
       kAssets,
       {"counters copy 0/0 update 2/2 verify 0/0 delete 0/0/0 unchanged 1/1 keep 1/3",
        "entry update/case Assets/Art 0 dir", "entry update/size Assets/Art/b.png 2",
        "case-fix Assets/ART -> Assets/Art counts-as-update", "transfer update Assets/Art/b.png 2"}},
      {"new empty folder is an entry, a new folder with files is not",
       {"Assets/Empty/", "Assets/Full/x.txt:2"},
       {"Assets/"},
       kAssets,
       {"counters copy 1/2 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0", "entry copy/new Assets/Empty 0 dir",
        "entry copy/new Assets/Full/x.txt 2", "create Assets/Empty", "create Assets/Full",
        "transfer copy Assets/Full/x.txt 2"}},
      {"source file where the target has a folder",
       {"Assets/Thing:4"},
       {"Assets/Thing/a:1", "Assets/Thing/b/", "Assets/Thing/b/c:2"},
       kAssets,
       {"counters copy 0/0 update 1/4 verify 0/0 delete 2/3/1 unchanged 0/0 keep 2/3",
        "entry update/type Assets/Thing 4", "folder-delete Assets/Thing files=2 dirs=1 replaced-by-file",
        "transfer update Assets/Thing 4"}},
      {"source folder where the target has a file",
       {"Assets/Thing/a:1"},
       {"Assets/Thing:7"},
       kAssets,
       {"counters copy 1/1 update 1/0 verify 0/0 delete 0/0/0 unchanged 0/0 keep 1/7",
        "entry update/type Assets/Thing 0 dir", "entry copy/new Assets/Thing/a 1",
        "file-delete Assets/Thing counts-as-update", "create Assets/Thing", "transfer copy Assets/Thing/a 1"}},
      {"target-only folder is deleted as a whole and counted inside",
       {"Assets/"},
       {"Assets/Old/1:1", "Assets/Old/2:1", "Assets/Old/3:1", "Assets/Old/Sub/"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 3/3/2 unchanged 0/0 keep 3/3",
        "entry delete/extra Assets/Old 0 dir", "folder-delete Assets/Old files=3 dirs=1"}},
      {"a scope folder only the target has goes as an extra root-level folder",
       {"Assets/"},
       {"Assets/", "Packages/m.json:2"},
       scope_of({"Assets", "Packages"}),
       {"counters copy 0/0 update 0/0 verify 0/0 delete 1/2/1 unchanged 0/0 keep 1/2",
        "entry delete/extra Packages 0 dir", "folder-delete Packages files=1 dirs=0"}},
      {"root files: copied and deleted when included",
       {"Assets/", "Readme.md:2"},
       {"Assets/", "old.txt:3", "Library/cache:9", "temp:1"},
       kAssets,
       {"counters copy 1/2 update 0/0 verify 0/0 delete 1/3/0 unchanged 0/0 keep 1/3", "entry delete/extra old.txt 3",
        "entry copy/new Readme.md 2", "file-delete old.txt", "transfer copy Readme.md 2"}},
      {"root files: left alone when excluded",
       {"Assets/", "Readme.md:2"},
       {"Assets/", "old.txt:3"},
       scope_of({"Assets"}, false),
       {kNothing}},
      {"a target that does not exist yet",
       {"Assets/a:1", "Assets/Sub/", "b:2"},
       {"-"},
       kAssets,
       {"counters copy 2/3 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0", "entry copy/new Assets/a 1",
        "entry copy/new Assets/Sub 0 dir", "entry copy/new b 2", "create Assets", "create Assets/Sub",
        "transfer copy b 2", "transfer copy Assets/a 1"}},
      {"names outside the scope at the root",
       {"Assets/", "Tools:3", "Tools2/y:1"},
       {"Assets/", "Tools/x:1", "Tools2:5"},
       kAssets,
       {kNothing, "warning Skipped Tools: the target has a folder with that name outside the sync scope."}},
      {"a target link where the source has a folder",
       {"Assets/Shared/a:1", "Assets/Shared/b/"},
       {"Assets/Shared->../../elsewhere"},
       kAssets,
       {kNothing,
        "warning Skipped symbolic link / junction in target: Assets/Shared (left untouched; the source "
        "content at this path is not synced)"}},
      {"a target link alone, and one inside a folder being deleted",
       {"Assets/"},
       {"Assets/Alone->x", "Assets/Old/link->y"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/1 unchanged 0/0", "entry delete/extra Assets/Old 0 dir",
        "folder-delete Assets/Old files=0 dirs=0",
        "warning Skipped symbolic link / junction in target: Assets/Alone (left untouched)",
        "warning Symbolic link / junction in a target folder being deleted: Assets/Old/link (only the link "
        "itself is removed, its destination is not touched)"}},
      {"unchanged trees",
       {"Assets/a:1", "Assets/B/c:2"},
       {"Assets/a:1", "Assets/B/c:2"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/0 unchanged 2/3"}},
  };
  // EXPECT_EQ lets the loop go on after a failing case, and the name tells which one it was. The
  // lists are compared whole and in order, so an extra entry or warning fails just like a missing
  // one. Entries are expected in an order that ignores letter case, old.txt before Readme.md, and
  // transfers with the larger file first, b with 2 bytes before Assets/a with 1.
  for (const PlanCase& c : cases) EXPECT_EQ(run_case(c), c.expected) << c.name;
}

// A new file and a deleted one are one file moved only when nothing else
// could be meant: same name, size and time, one candidate on each side.
TEST(ComparisonTest, MovesFoundFromBothListings) {
  // A moved file leaves the delete counters: Old held a.png and b, yet its folder-delete says
  // files=1 and delete is 1/1/1, since a.png has left before the folder goes. In the renamed
  // folder z is 30000000 ticks, or 3 s, newer, which is past the tolerance of 2 s; it is copied
  // and its old file deleted, while x and y make move 2/3. With two new files named a the deleted
  // one could have become either, so the plan has copy 2/2 and delete 1/1 and no move.
  const std::vector<PlanCase> cases = {
      {"a file moved into a new folder; the emptied folder goes",
       {"Assets/New/a.png:5"},
       {"Assets/Old/a.png:5", "Assets/Old/b:1"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 1/1/1 unchanged 0/0 keep 1/1 move 1/5",
        "entry move/moved Assets/New/a.png 5 from Assets/Old/a.png", "entry delete/extra Assets/Old 0 dir",
        "folder-delete Assets/Old files=1 dirs=0", "create Assets/New", "move Assets/Old/a.png -> Assets/New/a.png 5"}},
      {"a folder moved and renamed, one file changed on the way",
       {"Assets/B/x:1", "Assets/B/y:2", "Assets/B/z:3@30000000"},
       {"Assets/A/x:1", "Assets/A/y:2", "Assets/A/z:3"},
       kAssets,
       {"counters copy 1/3 update 0/0 verify 0/0 delete 1/3/1 unchanged 0/0 keep 1/3 move 2/3",
        "entry delete/extra Assets/A 0 dir", "entry move/moved Assets/B/x 1 from Assets/A/x",
        "entry move/moved Assets/B/y 2 from Assets/A/y", "entry copy/new Assets/B/z 3",
        "folder-delete Assets/A files=1 dirs=0", "create Assets/B", "transfer copy Assets/B/z 3",
        "move Assets/A/x -> Assets/B/x 1", "move Assets/A/y -> Assets/B/y 2"}},
      {"an asset moved without its .meta file",
       {"Assets/New/a.png:5"},
       {"Assets/a.png:5", "Assets/a.png.meta:3"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 1/3/0 unchanged 0/0 keep 1/3 move 1/5",
        "entry delete/extra Assets/a.png.meta 3", "entry move/moved Assets/New/a.png 5 from Assets/a.png",
        "file-delete Assets/a.png.meta", "create Assets/New", "move Assets/a.png -> Assets/New/a.png 5"}},
      {"two identical candidates: no guess",
       {"Assets/B/a:1", "Assets/C/a:1"},
       {"Assets/a:1"},
       kAssets,
       {"counters copy 2/2 update 0/0 verify 0/0 delete 1/1/0 unchanged 0/0 keep 1/1", "entry delete/extra Assets/a 1",
        "entry copy/new Assets/B/a 1", "entry copy/new Assets/C/a 1", "file-delete Assets/a", "create Assets/B",
        "create Assets/C", "transfer copy Assets/B/a 1", "transfer copy Assets/C/a 1"}},
      {"a time more than 2 s apart is another file",
       {"Assets/New/a:1@20000001"},
       {"Assets/a:1"},
       kAssets,
       {"counters copy 1/1 update 0/0 verify 0/0 delete 1/1/0 unchanged 0/0 keep 1/1", "entry delete/extra Assets/a 1",
        "entry copy/new Assets/New/a 1", "file-delete Assets/a", "create Assets/New", "transfer copy Assets/New/a 1"}},
      {"across the scope's boundary: the other side is never listed",
       {"Assets/a:1", "Packages/"},
       {"Assets/", "Packages/a:1"},
       kAssets,
       {"counters copy 1/1 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0", "entry copy/new Assets/a 1",
        "transfer copy Assets/a 1"}},
      {"into a folder whose letter case is fixed: copied, since moves run first",
       {"Assets/Art/a:1", "Assets/b:1"},
       {"Assets/ART/b:1", "Assets/a:1"},
       kAssets,
       {"counters copy 1/1 update 1/0 verify 0/0 delete 1/1/0 unchanged 0/0 keep 1/1 move 1/1",
        "entry delete/extra Assets/a 1", "entry update/case Assets/Art 0 dir", "entry copy/new Assets/Art/a 1",
        "entry move/moved Assets/b 1 from Assets/ART/b", "file-delete Assets/a",
        "case-fix Assets/ART -> Assets/Art counts-as-update", "transfer copy Assets/Art/a 1",
        "move Assets/ART/b -> Assets/b 1"}},
  };
  // In the last case b can move out of ART, because that path exists when the moves run. The file
  // a cannot move into Assets/Art, because the target still spells the folder ART until the case
  // fix; it is copied and its old file deleted. That gives copy 1/1, delete 1/1 and move 1/1 side
  // by side.
  for (const PlanCase& c : cases) EXPECT_EQ(run_case(c), c.expected) << c.name;
}

// A folder whose every file moved, to the same places below one folder the
// target lacks, is one folder move; its files stay listed as moves for a
// drive that cannot rename the folder.
TEST(ComparisonTest, WholeFolderMoves) {
  // A folder move and the file moves below it describe the same files, so the counters take them
  // once: x and y give move 2/3, not 4/6. The folder's entry carries their total, 3 bytes, and the
  // old folders, Sub and Empty among them, do not count as deleted. The new folders stay in the
  // create list, next to the file moves. Extra files on the source side do not prevent a folder
  // move: "new" is simply copied into Assets/Chars/Art afterwards.
  const std::vector<PlanCase> cases = {
      {"a folder with a subfolder and an empty folder renamed",
       {"Assets/B/x:1", "Assets/B/Sub/y:2", "Assets/B/Empty/"},
       {"Assets/A/x:1", "Assets/A/Sub/y:2", "Assets/A/Empty/"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0 move 2/3",
        "entry move/moved Assets/B 3 dir from Assets/A", "create Assets/B", "create Assets/B/Empty",
        "create Assets/B/Sub", "folder-move Assets/A -> Assets/B 2/3", "move Assets/A/Sub/y -> Assets/B/Sub/y 2",
        "move Assets/A/x -> Assets/B/x 1"}},
      {"moved below a new folder, new files beside it copied",
       {"Assets/Chars/Art/x:1", "Assets/Chars/Art/y:2", "Assets/Chars/Art/new:3"},
       {"Assets/Art/x:1", "Assets/Art/y:2"},
       kAssets,
       {"counters copy 1/3 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0 move 2/3",
        "entry move/moved Assets/Chars/Art 3 dir from Assets/Art", "entry copy/new Assets/Chars/Art/new 3",
        "create Assets/Chars", "create Assets/Chars/Art", "transfer copy Assets/Chars/Art/new 3",
        "folder-move Assets/Art -> Assets/Chars/Art 2/3", "move Assets/Art/x -> Assets/Chars/Art/x 1",
        "move Assets/Art/y -> Assets/Chars/Art/y 2"}},
      {"a folder inside a deleted folder moves, the rest is deleted",
       {"Assets/New/A/x:1"},
       {"Assets/Old/A/x:1", "Assets/Old/z:1"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 1/1/1 unchanged 0/0 keep 1/1 move 1/1",
        "entry move/moved Assets/New/A 1 dir from Assets/Old/A", "entry delete/extra Assets/Old 0 dir",
        "folder-delete Assets/Old files=1 dirs=0", "create Assets/New", "create Assets/New/A",
        "folder-move Assets/Old/A -> Assets/New/A 1/1", "move Assets/Old/A/x -> Assets/New/A/x 1"}},
      {"a subfolder that does not come along: file by file",
       {"Assets/B/x:1"},
       {"Assets/A/x:1", "Assets/A/Old/"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/2 unchanged 0/0 move 1/1",
        "entry delete/extra Assets/A 0 dir", "entry move/moved Assets/B/x 1 from Assets/A/x",
        "folder-delete Assets/A files=0 dirs=1", "create Assets/B", "move Assets/A/x -> Assets/B/x 1"}},
      {"a folder split in two: file by file",
       {"Assets/B/x:1", "Assets/C/y:2"},
       {"Assets/A/x:1", "Assets/A/y:2"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/1 unchanged 0/0 move 2/3",
        "entry delete/extra Assets/A 0 dir", "entry move/moved Assets/B/x 1 from Assets/A/x",
        "entry move/moved Assets/C/y 2 from Assets/A/y", "folder-delete Assets/A files=0 dirs=0", "create Assets/B",
        "create Assets/C", "move Assets/A/x -> Assets/B/x 1", "move Assets/A/y -> Assets/C/y 2"}},
      {"a link inside: file by file",
       {"Assets/B/x:1"},
       {"Assets/A/x:1", "Assets/A/l->somewhere"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/1 unchanged 0/0 move 1/1",
        "entry delete/extra Assets/A 0 dir", "entry move/moved Assets/B/x 1 from Assets/A/x",
        "folder-delete Assets/A files=0 dirs=0", "create Assets/B", "move Assets/A/x -> Assets/B/x 1",
        "warning Symbolic link / junction in a target folder being deleted: Assets/A/l (only the link itself is "
        "removed, its destination is not touched)"}},
      {"into a folder the target has: file by file",
       {"Assets/B/x:1"},
       {"Assets/A/x:1", "Assets/B/"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/1 unchanged 0/0 move 1/1",
        "entry delete/extra Assets/A 0 dir", "entry move/moved Assets/B/x 1 from Assets/A/x",
        "folder-delete Assets/A files=0 dirs=0", "move Assets/A/x -> Assets/B/x 1"}},
      {"a folder at the top is never moved",
       {"Assets/x:1", "Packages/"},
       {"Assets/", "Packages/x:1"},
       scope_of({"Assets", "Packages"}),
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0 move 1/1",
        "entry move/moved Assets/x 1 from Packages/x", "move Packages/x -> Assets/x 1"}},
  };
  // Where the folder move is refused, the emptied folder shows up as a delete instead. Its files
  // have moved out by then, so files=0 and delete is 0/0/1; the subfolder Old that has no
  // counterpart makes it 0/0/2 with dirs=1. The top-level folder Packages is not deleted in the
  // last case, since the source has it too.
  for (const PlanCase& c : cases) EXPECT_EQ(run_case(c), c.expected) << c.name;
}

// A ".meta" file keeps its asset's guid across a rename: new and deleted
// ".meta" files of the same size and time with one guid are one file moved,
// and so are their assets, whatever the names.
TEST(ComparisonTest, MovesPairedByTheMetaGuid) {
  // The file names differ between the two sides in these cases, so a pair by name cannot hide a
  // fault in the pairing by guid. The text "guid: aa" with its line feed is 9 bytes, so an asset
  // of 5 bytes renamed with its .meta gives move 2/14. When the asset itself changed from 5 to 6
  // bytes, the .meta still moves, 1/9, but the asset is copied and the old one deleted.
  const std::vector<PlanCase> cases = {
      {"an asset renamed with its .meta",
       {"Assets/New/b.png:5", "Assets/New/b.png.meta=guid: aa\n"},
       {"Assets/a.png:5", "Assets/a.png.meta=guid: aa\n"},
       kAssets,
       {"counters copy 0/0 update 0/0 verify 0/0 delete 0/0/0 unchanged 0/0 move 2/14",
        "entry move/moved Assets/New/b.png 5 from Assets/a.png",
        "entry move/moved Assets/New/b.png.meta 9 from Assets/a.png.meta", "create Assets/New",
        "move Assets/a.png -> Assets/New/b.png 5", "move Assets/a.png.meta -> Assets/New/b.png.meta 9"}},
      {"renamed, the asset changed too: only the .meta moves",
       {"Assets/b.png:6", "Assets/b.png.meta=guid: aa\n"},
       {"Assets/a.png:5", "Assets/a.png.meta=guid: aa\n"},
       kAssets,
       {"counters copy 1/6 update 0/0 verify 0/0 delete 1/5/0 unchanged 0/0 keep 1/5 move 1/9",
        "entry delete/extra Assets/a.png 5", "entry copy/new Assets/b.png 6",
        "entry move/moved Assets/b.png.meta 9 from Assets/a.png.meta", "file-delete Assets/a.png",
        "transfer copy Assets/b.png 6", "move Assets/a.png.meta -> Assets/b.png.meta 9"}},
      {"one guid on two new .meta files: no guess",
       {"Assets/b.meta=guid: aa\n", "Assets/c.meta=guid: aa\n"},
       {"Assets/a.meta=guid: aa\n"},
       kAssets,
       {"counters copy 2/18 update 0/0 verify 0/0 delete 1/9/0 unchanged 0/0 keep 1/9",
        "entry delete/extra Assets/a.meta 9", "entry copy/new Assets/b.meta 9", "entry copy/new Assets/c.meta 9",
        "file-delete Assets/a.meta", "transfer copy Assets/b.meta 9", "transfer copy Assets/c.meta 9"}},
      {"another guid of the same size: another asset",
       {"Assets/b.png:5", "Assets/b.png.meta=guid: ab\n"},
       {"Assets/a.png:5", "Assets/a.png.meta=guid: aa\n"},
       kAssets,
       {"counters copy 2/14 update 0/0 verify 0/0 delete 2/14/0 unchanged 0/0 keep 2/14",
        "entry delete/extra Assets/a.png 5", "entry delete/extra Assets/a.png.meta 9", "entry copy/new Assets/b.png 5",
        "entry copy/new Assets/b.png.meta 9", "file-delete Assets/a.png", "file-delete Assets/a.png.meta",
        "transfer copy Assets/b.png.meta 9", "transfer copy Assets/b.png 5"}},
      {"the same guid, another size: not the same file",
       {"Assets/b.meta=guid: aa\r\n"},
       {"Assets/a.meta=guid: aa\n"},
       kAssets,
       {"counters copy 1/10 update 0/0 verify 0/0 delete 1/9/0 unchanged 0/0 keep 1/9",
        "entry delete/extra Assets/a.meta 9", "entry copy/new Assets/b.meta 10", "file-delete Assets/a.meta",
        "transfer copy Assets/b.meta 10"}},
  };
  // The last case differs by one carriage return, 10 bytes against 9. The size alone rules the
  // pair out, although both files hold the same guid.
  for (const PlanCase& c : cases) EXPECT_EQ(run_case(c), c.expected) << c.name;
}

// A ".meta" file that cannot be read pairs nothing; the plan copies and
// deletes instead.
TEST(ComparisonTest, AnUnreadableMetaIsNotPaired) {
  // The test depends on permission bits really blocking a read. Where they do not, the .meta would
  // be read and paired, and the expectations below would fail.
  VELLAMIR_SKIP_WITHOUT_PERMISSION_BITS();
  TempDir t;
  build_tree(t, "src", {"Assets/b.meta=guid: aa\n"});
  // Same guid, same size of 9 bytes and same time: if both files could be read, this would be one
  // move and no copy. The lock on one side is thus the one thing that changes the outcome.
  build_tree(t, "dst", {"Assets/a.meta=guid: aa\n"});
  // Taking the bits from the file alone leaves its folder open, so the scan still lists its name,
  // size and time; just its content is out of reach.
  std::filesystem::permissions(t.at("src/Assets/b.meta"), std::filesystem::perms::none);
  // The comparison reads on this thread.
  std::optional<testing::ScopedNoDacOverride> no_override(std::in_place);
  auto result = scan_pair(t.at("src"), t.at("dst"), kAssets, 2, {}, testutil::without_dac_override);
  no_override.reset();
  // Restored before the assertions, because a failing ASSERT_TRUE leaves the test at once.
  std::filesystem::permissions(t.at("src/Assets/b.meta"), std::filesystem::perms::owner_all);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value().summary.counters.move.files, 0u);
  // The unreadable file is no error for the scan: it stays a new file to copy, and a failure to
  // read it would surface only when it is transferred.
  EXPECT_EQ(result.value().summary.counters.copy.files, 1u);
}

// Nothing is planned for deletion where the source could not be seen
// completely or where names are ambiguous.
TEST(ComparisonTest, ProtectsWhatTheSourceCannotVouchFor) {
  // Each target here holds files that would count as extras under the normal rules. Below the
  // source link L, neither f nor Sub/g may go. In the letter-case collision, z and q are missing
  // from the source, yet both stay because it is unclear which Dir they belong to; this case needs
  // a file system that keeps Dir and DIR apart. Tools is a root file that would be deleted like
  // any other, but the source uses the name for a folder outside the scope.
  const std::vector<PlanCase> cases = {
      {"below a source link",
       {"Assets/L->somewhere"},
       {"Assets/L/f:1", "Assets/L/Sub/g:1"},
       kAssets,
       {kNothing, "warning Skipped symbolic link / junction in source (not followed): Assets/L"}},
      {"under a letter-case collision in the source",
       {"Assets/a.png:1", "Assets/A.png:2", "Assets/Dir/x:1", "Assets/DIR/y:1"},
       {"Assets/a.png:1", "Assets/Dir/x:1", "Assets/Dir/z:1", "Assets/DIR/q:1"},
       kAssets,
       {kNothing, "warning Skipped source entry Assets/Dir: another entry has the same name in a different letter case",
        "warning Skipped source entry Assets/a.png: another entry has the same name in a different letter case",
        "warning Skipped target entry Assets/Dir: another entry has the same name in a different letter case"}},
      {"a root name the source uses outside the scope",
       {"Assets/", "Tools/readme:1"},
       {"Assets/", "Tools:4"},
       kAssets,
       {kNothing}},
  };
  // The whole list is compared, so the warnings are part of the promise: the link and the
  // collisions must be reported, while the root name Tools is left alone without a word.
  for (const PlanCase& c : cases) EXPECT_EQ(run_case(c), c.expected) << c.name;
}

// Locked and Open lie side by side to show how far the protection reaches. In Locked the target's
// x, old and Deep/z are neither deleted nor counted as unchanged, since the source could not be
// listed there. In Open the usual rules hold: y is copied and gone is deleted.
TEST(ComparisonTest, NothingIsDeletedBelowAnUnreadableSourceFolder) {
  VELLAMIR_SKIP_WITHOUT_PERMISSION_BITS();
  TempDir t;
  build_tree(t, "src", {"Assets/Locked/x:1", "Assets/Open/y:1"});
  build_tree(t, "dst", {"Assets/Locked/x:1", "Assets/Locked/old:1", "Assets/Locked/Deep/z:1", "Assets/Open/gone:1"});
  std::filesystem::permissions(t.at("src/Assets/Locked"), std::filesystem::perms::none);
  // The hook is what makes the lock count for a privileged user, who could otherwise list the
  // folder in spite of its bits.
  auto result = scan_pair(t.at("src"), t.at("dst"), kAssets, 2, {}, testutil::without_dac_override);
  // The folder gets its bits back before any assertion can end the test; without them its content
  // could not be listed or removed by an ordinary user.
  std::filesystem::permissions(t.at("src/Assets/Locked"), std::filesystem::perms::owner_all);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // delete 1/1/0 is the file gone alone. A plan that took the locked folder for an empty one would
  // also delete the three files below it.
  EXPECT_EQ(
      render(result.value()),
      (std::vector<std::string>{"counters copy 1/1 update 0/0 verify 0/0 delete 1/1/0 unchanged 0/0 keep 1/1",
                                "entry delete/extra Assets/Open/gone 1", "entry copy/new Assets/Open/y 1",
                                "file-delete Assets/Open/gone", "transfer copy Assets/Open/y 1",
                                "warning Cannot read source entry Assets/Locked: Permission denied (os error 13)"}));
}

}  // namespace
}  // namespace vellamir::scan
