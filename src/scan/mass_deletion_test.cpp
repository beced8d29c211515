// The mass-deletion verdict over real folder fixtures, near its thresholds.
#include "scan/mass_deletion.h"

#include <gtest/gtest.h>

#include "scan/scan_test_util.h"

namespace vellamir::scan {
namespace {

using testing::TempDir;
using testutil::build_tree;
using testutil::scan_pair;
using testutil::scope_of;

// Lines for `count` one-byte files named like "Assets/f007" below `folder`.
std::vector<std::string> files(const std::string& folder, int count, int first = 0) {
  // The ":1" suffix asks build_tree for a size of one byte. `first` shifts the numbers:
  // files("Assets", 60, 100) gives f100 to f159, which share no name with the f000 to f059 of
  // files("Assets", 60).
  std::vector<std::string> out;
  char name[32];
  for (int i = first; i < first + count; ++i) {
    std::snprintf(name, sizeof name, "/f%03d:1", i);
    out.push_back(folder + name);
  }
  return out;
}

// The left list is taken by value and extended, so a chain such as files(...) + files(...) + {...}
// keeps its parts in the order written and leaves named lists unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row: two trees, the scope to scan and the verdict wanted. `expected` is compared as text, so
// the order of the JSON keys and of the missing folders counts, not just their values.
struct VerdictCase {
  const char* name;
  std::vector<std::string> source;  // {"-"}: no source tree at all, only an empty root
  std::vector<std::string> target;
  SyncScope scope;
  const char* expected;  // the summary's massDeletion, as JSON text
};

TEST(MassDeletionTest, VerdictsAndNearMisses) {
  // The rows about missing folders use the default scope. The rows about the thresholds use
  // "Assets" alone, so that the share of deleted files is what decides them.
  const SyncScope all = default_scope();
  const SyncScope assets = scope_of({"Assets"});
  // Deletions are the target files whose path the source lacks. With f000 to f002 kept out of
  // twelve, 9 go and there is no verdict although that is 75%; with 10 gone there is one. Of a
  // hundred files, 50 deleted is still accepted and 51 is not, so the share must be above one
  // half. The missing folder rows need neither threshold: a single deleted file in "PACKAGES" is
  // enough, while a missing folder that holds no files gives "null".
  const std::vector<VerdictCase> cases = {
      {"9 of 12 files deleted: too few to count", files("Assets", 3), files("Assets", 12), assets, "null"},
      {"10 of 12 files deleted", files("Assets", 2), files("Assets", 12), assets,
       R"({"reason":"mostFilesDeleted","deleteFiles":10,"targetFiles":12,"sourceFiles":2,"missingFolders":[]})"},
      {"exactly half deleted", files("Assets", 50), files("Assets", 100), assets, "null"},
      {"one more than half", files("Assets", 49), files("Assets", 100), assets,
       R"({"reason":"mostFilesDeleted","deleteFiles":51,"targetFiles":100,"sourceFiles":49,"missingFolders":[]})"},
      {"deleted files replaced by new names still count", files("Assets", 60, 100), files("Assets", 60), assets,
       R"({"reason":"mostFilesDeleted","deleteFiles":60,"targetFiles":60,"sourceFiles":60,"missingFolders":[]})"},
      {"a scope folder the source lacks", files("Assets", 3), files("Assets", 3) + files("Packages/com.x", 2), all,
       R"({"reason":"missingScopeFolder","deleteFiles":2,"targetFiles":5,"sourceFiles":3,"missingFolders":["Packages"]})"},
      {"named as the target spells it", files("Assets", 3), files("Assets", 3) + files("PACKAGES", 1), all,
       R"({"reason":"missingScopeFolder","deleteFiles":1,"targetFiles":4,"sourceFiles":3,"missingFolders":["PACKAGES"]})"},
      {"a missing scope folder without files is no verdict", files("Assets", 3),
       files("Assets", 3) + std::vector<std::string>{"Packages/Empty/"}, all, "null"},
      {"a source file where the target has the scope folder is a type change",
       files("Assets", 3) + std::vector<std::string>{"Packages:1"}, files("Assets", 3) + files("Packages", 2), all,
       "null"},
      {"an empty source",
       {"-"},
       files("Assets", 2) + files("ProjectSettings", 1),
       all,
       R"({"reason":"emptySource","deleteFiles":3,"targetFiles":3,"sourceFiles":0,"missingFolders":["Assets","ProjectSettings"]})"},
      {"a source with folders and no files",
       {"Assets/Art/", "Packages/"},
       files("Assets/Art", 2),
       all,
       R"({"reason":"emptySource","deleteFiles":2,"targetFiles":2,"sourceFiles":0,"missingFolders":["Assets"]})"},
      {"a scope folder kept but emptied in the source", files("Packages", 3) + std::vector<std::string>{"Assets/"},
       files("Assets", 5) + files("Packages", 3), all,
       R"({"reason":"missingScopeFolder","deleteFiles":5,"targetFiles":8,"sourceFiles":3,"missingFolders":["Assets"]})"},
      {"a scope folder with only empty folders left in the source, named as the target spells it",
       files("Packages", 3) + std::vector<std::string>{"Assets/Art/", "Assets/Audio/"},
       files("ASSETS/Art", 4) + files("ASSETS/Audio/Music", 1) + files("Packages", 3), all,
       R"({"reason":"missingScopeFolder","deleteFiles":5,"targetFiles":8,"sourceFiles":3,"missingFolders":["ASSETS"]})"},
      {"a scope folder whose files the source still has in part is an ordinary deletion",
       files("Assets", 1) + files("Packages", 3), files("Assets", 3) + files("Packages", 3), all, "null"},
      {"an empty source folder where the target has only empty folders",
       files("Packages", 3) + std::vector<std::string>{"Assets/"},
       files("Packages", 3) + std::vector<std::string>{"Assets/Old/"}, all, "null"},
      {"root files only",
       {"-"},
       {".gitignore:1", "Game.sln:1"},
       scope_of({}, true),
       R"({"reason":"emptySource","deleteFiles":2,"targetFiles":2,"sourceFiles":0,"missingFolders":[]})"},
      {"both empty", {"-"}, {"Assets/"}, all, "null"},
      {"an empty target", files("Assets", 3), {}, all, "null"},
      {"nothing deleted", files("Assets", 100), files("Assets", 60), assets, "null"},
  };
  for (const VerdictCase& c : cases) {
    // Adds the row's name to a failure message, as the checks below are the same lines for all
    // rows.
    SCOPED_TRACE(c.name);
    // Each row gets a new folder, so no files of an earlier row can change its counts.
    TempDir t;
    t.mkdir("src");
    // The lone "-" is a marker and not a path: it leaves "src" as an existing but empty root,
    // which the empty source rows need.
    if (!(c.source.size() == 1 && c.source[0] == "-")) build_tree(t, "src", c.source);
    // Made before build_tree, so that the root exists even for the row whose target list is empty.
    t.mkdir("dst");
    build_tree(t, "dst", c.target);
    auto result = scan_pair(t.at("src"), t.at("dst"), c.scope);
    // ASSERT and not EXPECT, because value() below needs a successful scan. A failure here ends
    // the whole test, so the rows after it do not run.
    ASSERT_TRUE(result.ok()) << result.error().message;
    const ScanResult& scanned = result.value();
    // Goes through the real JSON output, so the verdict and its key names are tested together. A
    // row without a verdict expects the text "null", which is how a JSON null is dumped.
    EXPECT_EQ(summary_to_json(scanned.summary)["massDeletion"].dump(), c.expected);
  }
}

}  // namespace
}  // namespace vellamir::scan
