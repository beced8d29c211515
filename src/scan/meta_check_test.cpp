// The asset/.meta check over real folder fixtures: what needs a ".meta",
// what Unity skips, orphans, letter case, and the first paths in key order
// whatever the threads do.
#include "scan/meta_check.h"

#include <gtest/gtest.h>

#include "scan/scan_test_util.h"
#include "testing/privileges.h"

namespace vellamir::scan {
namespace {

using testing::TempDir;
using testutil::build_tree;
using testutil::scan_pair;
using testutil::scope_of;

// Scans the fixture and returns the metaCheck part of the summary as JSON text. "dst" is not
// created here: the check looks at the source listing only, so the rows need no target tree.
std::string check_of(const std::vector<std::string>& source, const SyncScope& scope, unsigned threads = 2) {
  TempDir t;
  t.mkdir("src");
  build_tree(t, "src", source);
  auto result = scan_pair(t.at("src"), t.at("dst"), scope, threads);
  // The error text equals none of the expected JSON texts, so a failed scan shows up in the
  // comparison with its message.
  if (!result) return "error " + result.error().message;
  return summary_to_json(result.value().summary)["metaCheck"].dump();
}

// Builds the expected text with the keys in the order meta_check_to_json writes them; ordered_json
// keeps that order and the comparison is by text. The counts are passed apart from the lists
// because they are exact while the lists are capped.
std::string counts(int missing, int orphans, const std::vector<std::string>& missing_paths,
                   const std::vector<std::string>& orphan_paths) {
  nlohmann::ordered_json j;
  j["assetsWithoutMeta"] = missing;
  j["metaWithoutAsset"] = orphans;
  j["assetsWithoutMetaPaths"] = missing_paths;
  j["metaWithoutAssetPaths"] = orphan_paths;
  return j.dump();
}

// `expected` is either a text made by counts() or "null", which stands for no folder checked at
// all.
struct MetaCase {
  const char* name;
  std::vector<std::string> source;
  std::string expected;
};

TEST(MetaCheckTest, Table) {
  const SyncScope scope = default_scope();
  // Some rows turn on details of check_folder. A folder named "a.png.meta" is found as the name
  // beside "a.png" but is not a file, so "a.png" counts as missing, and the folder counts too,
  // being an asset without its own ".meta": 2 in all. A link is passed over as an asset, yet the
  // orphan pass still finds it by key, so "Shared.meta" is no orphan. An empty "Assets/" gives
  // zero counts and not "null", because the folder was checked.
  const std::vector<MetaCase> cases = {
      {"every asset and folder with its .meta, nested",
       {"Assets/a.png:1", "Assets/a.png.meta:1", "Assets/Art/", "Assets/Art.meta:1", "Assets/Art/Deep/",
        "Assets/Art/Deep.meta:1", "Assets/Art/Deep/b.fbx:1", "Assets/Art/Deep/b.fbx.meta:1", "Packages/x.json:1",
        "ProjectSettings/y.asset:1", "readme.md:1"},
       counts(0, 0, {}, {})},
      {"nested assets and a folder without .meta",
       {"Assets/Art/", "Assets/Art/Deep/", "Assets/Art/Deep.meta:1", "Assets/Art/Deep/b.fbx:1",
        "Assets/Art/Deep/c.fbx:1", "Assets/Art/Deep/c.fbx.meta:1"},
       counts(2, 0, {"Assets/Art", "Assets/Art/Deep/b.fbx"}, {})},
      {"an orphan .meta, nested",
       {"Assets/Art/", "Assets/Art.meta:1", "Assets/Art/gone.png.meta:1", "Assets/gone/", "Assets/gone.meta:1"},
       counts(0, 1, {}, {"Assets/Art/gone.png.meta"})},
      {"names Unity skips need no .meta, and their .meta is no orphan",
       {"Assets/.hidden:1", "Assets/.git/", "Assets/backup~:1", "Assets/Old~/", "Assets/Old~/x.png:1", "Assets/cvs/",
        "Assets/CVS:1", "Assets/scratch.tmp:1", "Assets/SCRATCH2.TMP:1", "Assets/scratch.tmp.meta:1",
        "Assets/.orphan.meta:1"},
       counts(0, 0, {}, {})},
      {"a folder ending in .tmp is an asset", {"Assets/cache.tmp/"}, counts(1, 0, {"Assets/cache.tmp"}, {})},
      {"letter case: a .meta matches whatever its case",
       {"Assets/Foo.png:1", "Assets/foo.PNG.META:1", "Assets/Bar.META:1"},
       counts(0, 1, {}, {"Assets/Bar.META"})},
      {"a .meta that is a folder is no .meta",
       {"Assets/a.png:1", "Assets/a.png.meta/"},
       counts(2, 0, {"Assets/a.png", "Assets/a.png.meta"}, {})},
      {"a link needs no .meta and owns its .meta",
       {"Assets/Shared->../elsewhere", "Assets/Shared.meta:1"},
       counts(0, 0, {}, {})},
      {"only below Assets", {"Assets/", "Packages/p.json:1", "stray.meta:1"}, counts(0, 0, {}, {})},
      {"no Assets folder in the source", {"Packages/p.json:1"}, "null"},
  };
  for (const MetaCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_of(c.source, scope), c.expected);
  }
  // The asset has no ".meta", but a scope without Assets means that no covered folder is checked,
  // so the result is "null" and not a count of 1.
  EXPECT_EQ(check_of({"Assets/a.png:1"}, scope_of({"Packages"})), "null") << "Assets outside the scope";
}

// More than a hundred of each: exact counts, the first hundred paths in key
// order, the same with one thread as with eight.
TEST(MetaCheckTest, FirstPathsInKeyOrderWhateverTheThreads) {
  std::vector<std::string> source;
  char name[64];
  for (int f = 0; f < 30; ++f) {
    // Gives each folder its own ".meta", so that the folders add nothing to the missing count.
    std::snprintf(name, sizeof name, "Assets/F%02d.meta:1", f);
    source.push_back(name);
    // Ten assets without ".meta" and ten orphans in each of 30 folders make 300 of each. The a and
    // z names differ, so none of them pair up.
    for (int i = 0; i < 10; ++i) {
      std::snprintf(name, sizeof name, "Assets/F%02d/a%02d.png:1", f, i);
      source.push_back(name);
      std::snprintf(name, sizeof name, "Assets/F%02d/z%02d.png.meta:1", f, i);
      source.push_back(name);
    }
  }
  const std::string one = check_of(source, default_scope(), 1);
  // Threads collect into separate slots, and finish() merges and sorts them, so the split of
  // folders must not show. A slot that takes all 300 also goes through the cut in keep(), from 200
  // paths back to 100.
  EXPECT_EQ(one, check_of(source, default_scope(), 8));
  auto j = nlohmann::ordered_json::parse(one);
  EXPECT_EQ(j["assetsWithoutMeta"], 300);
  EXPECT_EQ(j["metaWithoutAsset"], 300);
  // The size is asserted first because index 99 is read below.
  ASSERT_EQ(j["assetsWithoutMetaPaths"].size(), kMetaCheckPaths);
  ASSERT_EQ(j["metaWithoutAssetPaths"].size(), kMetaCheckPaths);
  EXPECT_EQ(j["assetsWithoutMetaPaths"][0], "Assets/F00/a00.png");
  // With ten paths a folder, the first hundred are those of F00 to F09, so index 99 is the last
  // one in F09.
  EXPECT_EQ(j["assetsWithoutMetaPaths"][99], "Assets/F09/a09.png");
  EXPECT_EQ(j["metaWithoutAssetPaths"][99], "Assets/F09/z09.png.meta");
}

// A folder whose listing is incomplete reports nothing about its contents.
TEST(MetaCheckTest, UnreadableFolderIsNotJudged) {
  // The test relies on permission bits to make a folder unreadable.
  VELLAMIR_SKIP_WITHOUT_PERMISSION_BITS();
  TempDir t;
  // "Locked" has its ".meta" and "b.png" does not. "Locked/a.png" lacks one too, but it must not
  // be counted, so the expected total is 1 and not 2.
  build_tree(t, "src", {"Assets/Locked/", "Assets/Locked.meta:1", "Assets/Locked/a.png:1", "Assets/b.png:1"});
  std::filesystem::permissions(t.at("src/Assets/Locked"), std::filesystem::perms::none);
  auto result = scan_pair(t.at("src"), t.at("dst"), default_scope(), 2, {}, testutil::without_dac_override);
  // Restored before the ASSERT, which could otherwise leave the test with the folder still
  // unreadable.
  std::filesystem::permissions(t.at("src/Assets/Locked"), std::filesystem::perms::owner_all);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(summary_to_json(result.value().summary)["metaCheck"].dump(), counts(1, 0, {"Assets/b.png"}, {}));
}

// The guid a moved asset keeps: the top-level `guid:` line, read from the
// start of the file only.
TEST(MetaCheckTest, GuidOfAMetaFile) {
  const std::string unity = "fileFormatVersion: 2\nguid: 0123456789abcdef0123456789abcdef\nTextureImporter:\n";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> guid;
  };
  // The last two rows probe the 4096-byte limit. In the first, '#' fills all that is read, so no
  // line end is found and the text is dropped. In the second, 4087 '#' and a line end leave room
  // for 8 bytes, "guid: ab"; that cut line is removed, so the wrong guid "ab" is not returned.
  const Case cases[] = {
      {"as Unity writes it", unity, "0123456789abcdef0123456789abcdef"},
      {"Windows line ends", "fileFormatVersion: 2\r\nguid: abc \r\n", "abc"},
      {"an indented guid belongs to another asset", "Importer:\n  guid: abc\n", std::nullopt},
      {"an empty guid", "guid:   \nother: 1\n", std::nullopt},
      {"none", "fileFormatVersion: 2\n", std::nullopt},
      {"past the part that is read", std::string(kMetaGuidBytes, '#') + "\nguid: abc\n", std::nullopt},
      {"cut off where the reading stops", std::string(kMetaGuidBytes - 9, '#') + "\nguid: abcdef\n", std::nullopt},
  };
  TempDir t;
  for (const Case& c : cases) {
    t.write("a.meta", c.text);
    EXPECT_EQ(read_meta_guid(t.at("a.meta")), c.guid) << c.name;
  }
  // A file that cannot be opened gives the same empty result as one without a guid.
  EXPECT_EQ(read_meta_guid(t.at("missing.meta")), std::nullopt);
}

}  // namespace
}  // namespace vellamir::scan
