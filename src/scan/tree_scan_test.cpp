// Tree scans of real folders: the root and scope-folder rules, links,
// letter-case collisions, unreadable and oddly named entries, cancellation,
// and the key order the comparison relies on.
#include "scan/tree_scan.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "fsutil/file_ops.h"
#include "fsutil/folder.h"
#include "fsutil/process.h"
#include "scan/compare_key.h"
#include "scan/scan_progress.h"
#include "scan/scan_test_util.h"
#include "testing/privileges.h"

namespace vellamir::scan {
namespace {

using testing::TempDir;
using testutil::build_tree;
using testutil::scan_one;
using testutil::scope_of;
using Status = TreeScanOutcome::Status;
using Strings = std::vector<std::string>;

// Keys in the order sorted_entries gives them, not sorted again here, so an equality check on the
// result tests the listing's order along with its contents.
Strings entry_keys(const TreeListing& l) {
  Strings out;
  for (const ListedEntry* e : l.sorted_entries()) out.push_back(e->key().str());
  return out;
}

TEST(TreeScanTest, MissingRoots) {
  TempDir t;
  t.write("file", "x");
  const SyncScope scope = scope_of({"Assets"});
  // A target that does not exist counts as an empty tree and not as a failure, while the source
  // below has to be there.
  auto target = scan_one(t.at("missing"), "target", scope);
  EXPECT_EQ(target.status, Status::kListed);
  EXPECT_EQ(target.listing.entry_count(), 0u);
  // For a source, a missing root and a root that is a plain file end alike: the same status and
  // the same message with the full path, without a system error in it.
  for (const char* root : {"missing", "file"}) {
    auto source = scan_one(t.at(root), "source", scope);
    EXPECT_EQ(source.status, Status::kFailed);
    EXPECT_EQ(source.message, "Cannot read the source folder: " + t.at(root));
  }
}

TEST(TreeScanTest, RootFilesAndScopeFolders) {
  TempDir t;
  // "name:N" makes a file of N bytes, "name->to" a link and, in other tests, a name ending in "/"
  // an empty folder. The links cover a folder, a file and a missing target.
  build_tree(t, "",
             {"Assets/a.png:1", "Packages/m.json:2", "Library/cache:3", "temp:1", "LOGS/x:1", "Tools/t:1",
              "Readme.md:4", "Other/o:1", "to-folder->Other", "to-file->Readme.md", "dangling->nowhere"});
  auto with = scan_one(t.path(), "source", scope_of({"Assets", "Packages", "Missing"}));
  ASSERT_EQ(with.status, Status::kListed);
  // Library, temp and LOGS turn up neither here nor in the two sets below: they are dropped
  // without a record, the file temp as well as the folders. The scope folder Missing does not
  // exist and adds nothing.
  EXPECT_EQ(entry_keys(with.listing), (Strings{"assets", "assets/a.png", "packages", "packages/m.json", "readme.md"}));
  // At the root a link is sorted by what it leads to: the one to a file counts among the links,
  // while those to a folder or to nothing land in kOutsideScopeRoot.
  EXPECT_EQ(with.listing.keys_in(kInLinks), (Strings{"to-file"}));
#ifdef _WIN32
  // Wine hides a link whose target is missing (Windows shows it): that one
  // entry is left out of the check, with a line saying so.
  if (!t.exists("dangling")) {
    std::cout << "[  NOTE    ] Wine hides the dangling link: it is not part of this check here" << std::endl;
    EXPECT_EQ(with.listing.keys_in(kOutsideScopeRoot), (Strings{"other", "to-folder", "tools"}));
  } else
#endif
    EXPECT_EQ(with.listing.keys_in(kOutsideScopeRoot), (Strings{"dangling", "other", "to-folder", "tools"}));
  EXPECT_TRUE(with.listing.warnings.empty());

  // With false as the second argument the files at the root are left out: readme.md is gone, and
  // the root's links and the folders outside the scope are no longer recorded.
  auto without = scan_one(t.path(), "source", scope_of({"Assets", "Packages"}, false));
  ASSERT_EQ(without.status, Status::kListed);
  EXPECT_EQ(entry_keys(without.listing), (Strings{"assets", "assets/a.png", "packages", "packages/m.json"}));
  EXPECT_TRUE(without.listing.keys_in(kInLinks).empty());
  EXPECT_TRUE(without.listing.keys_in(kOutsideScopeRoot).empty());
}

TEST(TreeScanTest, RootFileNamedLikeAScopeFolderAndScopeFolderLinks) {
  TempDir t;
  build_tree(t, "", {"Assets:3", "Real/x:1", "Packages->Real"});
  auto r = scan_one(t.path(), "target", scope_of({"Assets", "Packages"}));
  ASSERT_EQ(r.status, Status::kListed);
  // The file named Assets is listed as a file with its three bytes. The link Packages adds neither
  // an entry nor the x behind it and is only recorded among the links.
  EXPECT_EQ(entry_keys(r.listing), (Strings{"assets"}));
  EXPECT_FALSE(r.listing.sorted_entries()[0]->is_dir());
  EXPECT_EQ(r.listing.sorted_entries()[0]->size, 3u);
  EXPECT_EQ(r.listing.keys_in(kInLinks), (Strings{"packages"}));
}

TEST(TreeScanTest, LinksAreRecordedAndNeverFollowed) {
  TempDir t;
  build_tree(
      t, "",
      {"Elsewhere/deep/x:1", "Assets/Link->../Elsewhere", "Assets/FileLink->../Elsewhere/deep/x", "Assets/real:2"});
  auto r = scan_one(t.path(), "source", scope_of({"Assets"}));
  ASSERT_EQ(r.status, Status::kListed);
  // Inside a scope folder, links to folders and to files go to the same set, unlike at the root.
  // Following one would pull in files from outside the scope, such as assets/link/deep/x.
  EXPECT_EQ(entry_keys(r.listing), (Strings{"assets", "assets/real"}));
  EXPECT_EQ(r.listing.keys_in(kInLinks), (Strings{"assets/filelink", "assets/link"}));
}

TEST(TreeScanTest, LetterCaseCollisions) {
  TempDir t;
  if (auto why = t.why_no_case_twins()) GTEST_SKIP() << *why;
  build_tree(t, "",
             {"Assets/a.png:1", "Assets/A.png:2", "Assets/keep:1", "Assets/K/x:1",
              "Assets/\xE2\x84\xAA/y:1",  // KELVIN SIGN lower-cases to k
              "Assets/Dir/one:1", "Assets/DIR/two:1", "Assets/dir:5"});
  auto r = scan_one(t.path(), "source", scope_of({"Assets"}));
  ASSERT_EQ(r.status, Status::kListed);
  // Colliding entries are dropped, but colliding folders are still walked: "assets/dir" is missing
  // while one and two, from Dir and DIR, both appear under it. An entry's parent folder therefore
  // need not be in the listing.
  EXPECT_EQ(entry_keys(r.listing),
            (Strings{"assets", "assets/dir/one", "assets/dir/two", "assets/k/x", "assets/k/y", "assets/keep"}));
  // A shared key is held once however many entries have it: these three keys stand for seven
  // entries, three of them (Dir, DIR and the file dir) under "assets/dir".
  EXPECT_EQ(r.listing.keys_in(kCaseCollision), (Strings{"assets/a.png", "assets/dir", "assets/k"}));
  const std::string tail = ": another entry has the same name in a different letter case";
  // One warning for each key, naming the second path of its group in bytewise order: DIR, Dir, dir
  // gives Dir, and A.png, a.png gives a.png. The warnings are in bytewise order too: "D" is 0x44,
  // "a" is 0x61, then comes 0xE2.
  EXPECT_EQ(r.listing.warnings,
            (Strings{"Skipped source entry Assets/Dir" + tail, "Skipped source entry Assets/a.png" + tail,
                     "Skipped source entry Assets/\xE2\x84\xAA" + tail}));
}

// Windows drives upper-case names to compare them, and case folding goes
// further: names whose keys differ can still be one name on the target.
// Each such pair is left out whole, as a pair in two letter cases is.
TEST(TreeScanTest, NamesADriveFoldsTogetherCollide) {
  const std::string tail = ": another entry has the same name in a different letter case";
  struct Pair {
    const char* why;
    std::string first, second;  // in path order; the warning names the second
  };
  const Pair pairs[] = {
      {"final and medial sigma", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82.txt", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83.txt"},
      {"long s upper-cases to S", "s.txt", "\xC5\xBF.txt"},
      {"dotless i upper-cases to I", "i.txt", "\xC4\xB1.txt"},
      {"sharp s folds to ss", "ss", "\xC3\x9F"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.why);
    TempDir t;
    if (auto why = t.why_no_case_twins()) GTEST_SKIP() << *why;
    // The first name is a file and the second a folder, so a collision does not depend on both
    // being of one kind.
    build_tree(t, "", {"Assets/" + p.first + ":1", "Assets/" + p.second + "/below:2", "Assets/other:3"});
    auto r = scan_one(t.path(), "source", scope_of({"Assets"}));
    ASSERT_EQ(r.status, Status::kListed);
    Strings collided = r.listing.keys_in(kCaseCollision);
    // Two keys, where names that lower-case alike leave one: the keys of such a pair differ, and
    // both are recorded.
    EXPECT_EQ(collided.size(), 2u);
    for (const std::string& key : collided) EXPECT_NE(key.find("assets/"), std::string::npos);
    EXPECT_EQ(r.listing.warnings, (Strings{"Skipped source entry Assets/" + p.second + tail}));
    const Strings keys = entry_keys(r.listing);
    // Leaving out the pair must not take its neighbour along, and the first name must be gone
    // although the warning does not mention it.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "assets/other"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), lower_case("assets/" + p.first)), 0);

    // The same among the files at the root, where the warning names the
    // second the listing meets.
    TempDir root;
    if (auto why = root.why_no_case_twins()) GTEST_SKIP() << *why;
    build_tree(root, "", {p.first + ":1", p.second + ":2", "keep.txt:1"});
    auto at_root = scan_one(root.path(), "source", scope_of({"Assets"}));
    ASSERT_EQ(at_root.status, Status::kListed);
    EXPECT_EQ(entry_keys(at_root.listing), (Strings{"keep.txt"}));
    EXPECT_EQ(at_root.listing.keys_in(kCaseCollision).size(), 2u);
    ASSERT_EQ(at_root.listing.warnings.size(), 1u);
    EXPECT_TRUE(at_root.listing.warnings[0] == "Skipped source entry " + p.first + tail ||
                at_root.listing.warnings[0] == "Skipped source entry " + p.second + tail)
        << at_root.listing.warnings[0];
  }
}

TEST(TreeScanTest, ScopeFoldersThatDifferOnlyInLetterCase) {
  TempDir t;
  if (auto why = t.why_no_case_twins()) GTEST_SKIP() << *why;
  build_tree(t, "", {"Assets/a:1", "ASSETS/b:1"});
  auto r = scan_one(t.path(), "target", scope_of({"Assets"}));
  ASSERT_EQ(r.status, Status::kListed);
  // Neither folder is chosen, and their contents a and b are not listed either, unlike colliding
  // folders further down, whose contents still appear.
  EXPECT_EQ(r.listing.entry_count(), 0u);
  EXPECT_EQ(r.listing.keys_in(kCaseCollision), (Strings{"assets"}));
  ASSERT_EQ(r.listing.warnings.size(), 1u);
  // The names come in the order the file system lists them.
  const std::string head = "Skipped target folder Assets: several folders differ only in letter case (";
  EXPECT_TRUE(r.listing.warnings[0] == head + "Assets, ASSETS)" || r.listing.warnings[0] == head + "ASSETS, Assets)")
      << r.listing.warnings[0];
}

TEST(TreeScanTest, ScopeNamesSharingAKeyAreListedOnce) {
  TempDir t;
  build_tree(t, "", {"\xC3\x84/a:1"});                                        // Ä
  // Both names lower-case to the same key. Were the folder walked once for each of them, its
  // entries would come twice and look like collisions; the exact keys and the empty warnings rule
  // that out.
  auto r = scan_one(t.path(), "source", scope_of({"\xC3\x84", "\xC3\xA4"}));  // Ä, ä
  ASSERT_EQ(r.status, Status::kListed);
  EXPECT_EQ(entry_keys(r.listing), (Strings{"\xC3\xA4", "\xC3\xA4/a"}));
  EXPECT_TRUE(r.listing.warnings.empty());
}

TEST(TreeScanTest, UnsupportedNames) {
  TempDir t;
#ifdef _WIN32
  // Names that are not valid Unicode are unpaired surrogates here, which
  // only the platform layer can spell (as their three-byte form).
  build_tree(t, "", {"Assets/ok:1", "Assets/Sub/"});
  // The first name holds the high surrogate U+D800 and goes below a scope folder, the second the
  // low surrogate U+DC00 and goes to the root, so both halves and both warning texts are covered.
  for (const auto& [folder, name] : {std::pair<std::string, std::string>{t.at("Assets/Sub"), "bad\xED\xA0\x80.png"},
                                     std::pair<std::string, std::string>{t.path(), "odd\xED\xB0\x80.txt"}}) {
    auto opened = fs::Folder::open_nofollow(folder);
    ASSERT_TRUE(opened.ok());
    auto made = fs::File::create_at(*opened, name);
    if (!made.ok())
      GTEST_SKIP() << "this system cannot create a name with an unpaired surrogate (Wine cannot): "
                   << made.error().text();
  }
  auto r = scan_one(t.path(), "source", scope_of({"Assets"}));
  ASSERT_EQ(r.status, Status::kListed);
  EXPECT_EQ(entry_keys(r.listing), (Strings{"assets", "assets/ok", "assets/sub"}));
  ASSERT_EQ(r.listing.warnings.size(), 2u);
  EXPECT_TRUE(r.listing.warnings[0].starts_with("Skipped source root entry with an unsupported name: odd"));
  EXPECT_TRUE(
      r.listing.warnings[1].starts_with("Skipped source entry with an unsupported name: " + t.at("Assets/Sub")));
#else
  build_tree(t, "", {"Assets/ok:1", "Assets/Sub/bad\xFF.png:1", "odd\xFE.txt:1"});
  auto r = scan_one(t.path(), "source", scope_of({"Assets"}));
  ASSERT_EQ(r.status, Status::kListed);
  EXPECT_EQ(entry_keys(r.listing), (Strings{"assets", "assets/ok", "assets/sub"}));
  // The bytes 0xFF and 0xFE, which never occur in UTF-8, are shown as U+FFFD, so the warnings
  // themselves are valid text. The root warning gives the bare name, the other one the absolute
  // path.
  EXPECT_EQ(r.listing.warnings,
            (Strings{"Skipped source root entry with an unsupported name: odd\xEF\xBF\xBD.txt",
                     "Skipped source entry with an unsupported name: " + t.at("Assets/Sub/bad\xEF\xBF\xBD.png")}));
#endif
  // The folder that lost an entry is marked, since its listing no longer shows all it holds. The
  // bad name at the root marks no key.
  EXPECT_EQ(r.listing.keys_in(kIncomplete), (Strings{"assets/sub"}));
}

TEST(TreeScanTest, UnreadableFoldersAreWarnedAndMarkedIncomplete) {
  VELLAMIR_SKIP_WITHOUT_PERMISSION_BITS();
  TempDir t;
  build_tree(t, "", {"Assets/Locked/x:1", "Assets/Open/y:1", "Packages/p:1"});
  namespace stdfs = std::filesystem;
  stdfs::permissions(t.at("Assets/Locked"), stdfs::perms::none);
  stdfs::permissions(t.at("Packages"), stdfs::perms::none);
  // A process with Linux's CAP_DAC_OVERRIDE reads folders whatever their permission bits say, so
  // the scan is handed without_dac_override.
  auto r = scan_one(t.path(), "source", scope_of({"Assets", "Packages"}), 2, nullptr, nullptr,
                    testutil::without_dac_override);
  // Access is given back before the first ASSERT, because a failed one returns from the test and
  // would leave locked folders behind for the clean-up.
  stdfs::permissions(t.at("Assets/Locked"), stdfs::perms::owner_all);
  stdfs::permissions(t.at("Packages"), stdfs::perms::owner_all);
  ASSERT_EQ(r.status, Status::kListed);
  // An unreadable folder keeps its own entry and the scan goes on with the rest; only x and p,
  // which lie inside the locked folders, are missing.
  EXPECT_EQ(entry_keys(r.listing), (Strings{"assets", "assets/locked", "assets/open", "assets/open/y", "packages"}));
  EXPECT_EQ(r.listing.warnings, (Strings{"Cannot read source entry Assets/Locked: Permission denied (os error 13)",
                                         "Cannot read source entry Packages: Permission denied (os error 13)"}));
  EXPECT_EQ(r.listing.keys_in(kIncomplete), (Strings{"assets/locked", "packages"}));
}

TEST(TreeScanTest, UnreadableRootFailsTheTreeScan) {
  VELLAMIR_SKIP_WITHOUT_PERMISSION_BITS();
  TempDir t;
  build_tree(t, "root", {"Assets/x:1"});
  std::filesystem::permissions(t.at("root"), std::filesystem::perms::none);
  std::atomic<bool> cancel{false};
  auto r = scan_one(t.at("root"), "target", scope_of({"Assets"}), 1, &cancel, nullptr, testutil::without_dac_override);
  std::filesystem::permissions(t.at("root"), std::filesystem::perms::owner_all);
  // A root that denies access is fatal even for a target, which may be missing altogether: taken
  // as empty, a folder with contents would seem to have none.
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_EQ(r.message, "Cannot read the target folder " + t.at("root") + ": Permission denied (os error 13)");
}

// Keys in bytewise order, whatever the names: "/" sorts between "." and
// "0", so a folder's contents fall between some of its siblings.
TEST(TreeScanTest, EntriesComeInKeyOrder) {
  TempDir t;
  build_tree(t, "",
             {"Assets/a/x:1", "Assets/a/y/z:1", "Assets/a-b:1", "Assets/a.b/q:1", "Assets/a0:1", "Assets/A1/r:1",
              "Assets/\xC3\x9F/s:1", "Assets/sz:1", "Assets/\xC3\x96l:1", "Assets/Z:1", "Assets/\xC4\xB0stanbul:1",
              "Assets/a/Y2:1",
              // Names alike in their first eight bytes, in mixed letter case.
              "Assets/LongNameX1:1", "Assets/longnamex0:1", "Assets/LongNameX0.meta:1"});
  // One worker and three can finish the folder tasks in different orders, which must not show in
  // the keys.
  for (unsigned threads : {1u, 3u}) {
    auto r = scan_one(t.path(), "source", scope_of({"Assets"}), threads);
    ASSERT_EQ(r.status, Status::kListed);
    Strings keys = entry_keys(r.listing);
    Strings sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // "assets/a" is followed by "assets/a-b", "assets/a.b" and "assets/a.b/q" before "assets/a/x"
    // comes, so code reading the keys cannot expect a folder's contents right after it.
    EXPECT_EQ(keys, sorted);
    // 15 files and 6 folders, Assets among them. A pair wrongly taken for a collision would lower
    // the number.
    EXPECT_EQ(keys.size(), 21u);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "assets/i\xCC\x87stanbul"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "assets/\xC3\xB6l"), keys.end());
  }
}

// Walked by descriptor: no path is ever built for the system, so depth is
// not limited by the longest path the system accepts.
TEST(TreeScanTest, TreesDeeperThanTheLongestPath) {
  TempDir t;
  t.mkdir("Assets");
  auto folder = fs::Folder::open_nofollow(t.at("Assets"));
  ASSERT_TRUE(folder.ok());
  const std::string name = "folder-with-a-long-name-0123456789";
  // One level adds 35 bytes, the name's 34 and a slash, so 200 levels make 7000.
  const int depth = 200;  // about 7000 bytes of path
  fs::Folder current = std::move(folder).value();
  for (int i = 0; i < depth; ++i) {
    // Only one name is passed at a time, relative to the folder opened last. A full path would
    // exceed Linux's 4096 bytes after fewer than 120 levels.
    ASSERT_TRUE(current.make_folder(name).ok());
    auto next = current.open_beneath(name);
#ifdef _WIN32
    // Wine maps each path to a Linux one, and Linux paths end at 4096
    // bytes; Windows' own limit is 32767 characters, far beyond this tree.
    if (!next.ok() && t.path().size() + (i + 1) * (name.size() + 1) > 4000)
      GTEST_SKIP() << "Wine cannot open a path over 4096 bytes (a Linux limit): stopped at depth " << i << ", "
                   << next.error().text();
#endif
    ASSERT_TRUE(next.ok()) << "depth " << i << ": " << next.error().text();
    current = std::move(next).value();
  }
  ASSERT_TRUE(fs::File::create_at(current, "leaf.txt").ok());
  auto r = scan_one(t.path(), "source", scope_of({"Assets"}));
  ASSERT_EQ(r.status, Status::kListed);
  // The 200 folders, Assets above them and the leaf below.
  EXPECT_EQ(r.listing.entry_count(), static_cast<size_t>(depth + 2));
  // On this single chain each key is the beginning of the next, and a prefix sorts first, so the
  // leaf is last. Its path has 6 + 7000 + 9 = 7015 bytes.
  const ListedEntry* leaf = r.listing.sorted_entries().back();
  EXPECT_GT(leaf->rel_path().size(), 7000u);
  EXPECT_EQ(leaf->name(), "leaf.txt");
  auto top = fs::Folder::open_nofollow(t.at("Assets"));
  ASSERT_TRUE(top.ok());
  ASSERT_TRUE(fs::remove_tree_at(*top, name).ok());
}

TEST(TreeScanTest, MountRootsAreLinks) {
  TempDir t;
  build_tree(t, "", {"Assets/Mount/", "Assets/x:1"});
  auto mounted = fs::run_captured("mount", {"-t", "tmpfs", "-o", "size=1m", "vellamir-test", t.at("Assets/Mount")});
  if (!mounted.ok() || mounted->code != 0) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  // Written after the mount, so the file lies on the tmpfs and not in the folder beneath it. A
  // walk that entered the mounted file system would list assets/mount/inside.
  t.write("Assets/Mount/inside", "y");
  auto r = scan_one(t.path(), "source", scope_of({"Assets"}));
  (void)fs::run_captured("umount", {t.at("Assets/Mount")});
  // The unmount above comes before the first ASSERT, since a failed one returns and would leave
  // the folder mounted.
  ASSERT_EQ(r.status, Status::kListed);
  EXPECT_EQ(entry_keys(r.listing), (Strings{"assets", "assets/x"}));
  EXPECT_EQ(r.listing.keys_in(kInLinks), (Strings{"assets/mount"}));
}

TEST(TreeScanTest, CancelBeforeAndDuringTheWalk) {
  TempDir t;
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 20; ++j) lines.push_back("Assets/d" + std::to_string(i) + "/e" + std::to_string(j) + "/");
  build_tree(t, "", lines);
  const uint64_t total = 1 + 1 + 60 + 1200;  // root entry, scope folder, folders

  std::atomic<bool> cancel{true};
  std::atomic<uint64_t> counter{0};
  // With the flag set beforehand, the scan ends before a single entry is counted.
  auto before = scan_one(t.path(), "source", scope_of({"Assets"}), 2, &cancel, &counter);
  EXPECT_EQ(before.status, Status::kCancelled);
  EXPECT_EQ(counter.load(), 0u);

  // One worker, and the cancel is set from inside its own progress report,
  // so the walk is stopped midway however the machine schedules threads.
  cancel = false;
  ScanProgress progress(1, [&](const std::string&, const nlohmann::ordered_json& payload) {
    // A report that still shows no entries leaves the flag alone, so the walk has begun by the
    // time it is cancelled.
    if (payload["entries"].get<uint64_t>() > 0) cancel = true;
  });
  progress.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the first report's interval
  auto& during_counter = progress.source_entries();
  auto during = scan_one(t.path(), "source", scope_of({"Assets"}), 1, &cancel, &during_counter, {}, &progress);
  EXPECT_EQ(during.status, Status::kCancelled);
  // The flag was cleared before this scan and only the report sets it, so this ties the stop to
  // the report.
  EXPECT_TRUE(cancel.load());
  EXPECT_LT(during_counter.load(), total);

  // The flag is still set from the scan before and would cancel this one at once.
  cancel = false;
  counter = 0;
  auto complete = scan_one(t.path(), "source", scope_of({"Assets"}), 2, &cancel, &counter);
  EXPECT_EQ(complete.status, Status::kListed);
  // A full walk reaches the total exactly, 60 * 20 + 60 + 2 = 1262, which is what gives the "less
  // than" above its meaning.
  EXPECT_EQ(counter.load(), total);
}

}  // namespace
}  // namespace vellamir::scan
