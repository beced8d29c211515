// The scope check, the folder-chain check and path joining.
#include "sync/path_guards.h"

#include <gtest/gtest.h>

#include "fsutil/paths.h"
#include "sync/sync_test_util.h"
#include "testing/temp_dir.h"

namespace vellamir::sync {
namespace {

using testing::TempDir;

scan::StoredPlan plan_with(bool include_root_files, bool fold_case) {
  scan::StoredPlan plan;
  plan.scope_folders = {"Assets", "Packages", "Ünïcode"};
  plan.include_root_files = include_root_files;
  plan.fold_case = fold_case;
  return plan;
}

TEST(PathInScopeTest, Table) {
  struct Case {
    const char* path;
    bool root_files;
    bool fold_case;
    bool in_scope;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Assets/Textures/a.png", true, true, true},
           {"Assets/Textures/a.png", false, false, true},
           {"assets/Textures/a.png", true, true, true},
           {"assets/Textures/a.png", true, false, false},
           {"ÜNÏCODE/x", true, true, true},  // full Unicode lower-casing
           {"ÜNÏCODE/x", true, false, false},
           {"Library/x.asset", true, true, false},  // never synced, whatever the scope
           {"library/x", true, true, false},
           {"LIBRARY/x", true, true, false},
           {"Library", true, true, false},
           {"Assets./x", true, true, false},
           {"Assets /x", true, true, false},
           {"ASSETS~1/a", true, true, false},
           {"Assets/../x", true, true, false},
           {"Assets/./x", true, true, false},
           {"Assets//x", true, true, false},
           {"Assets/", true, true, false},
           {"/Assets/x", true, true, false},
           {"", true, true, false},
           {"Other/x", true, true, false},
           {"readme.txt", true, true, true},
           {"readme.txt", false, true, false},
           {"readme.txt.", true, true, false},
           {"readme.txt ", true, true, false},
           {"RE~1.TXT", true, true, false},
           {"a~b.txt", true, true, true},  // "~" not followed by a digit
           {"Assets", false, true, true},  // a top-level entry named like a scope folder
           {"assets", false, true, true},
           {"assets", false, false, false},
       }) {
    EXPECT_EQ(path_in_scope(plan_with(c.root_files, c.fold_case), c.path), c.in_scope)
        << "'" << c.path << "' root_files=" << c.root_files << " fold_case=" << c.fold_case;
  }
}

TEST(JoinRelativeTest, JoinsComponentsWithTheSeparator) {
  // Relative paths always use "/"; the joined path the system's separator.
  auto native = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = fs::kSeparator;
    return path;
  };
  EXPECT_EQ(join_relative(native("/t"), "Assets/a/b.png"), native("/t/Assets/a/b.png"));
  EXPECT_EQ(join_relative(native("/t/"), "Assets"), native("/t/Assets"));
  EXPECT_EQ(join_relative(native("/"), "a"), native("/a"));
  EXPECT_EQ(join_relative(native("/t"), ""), native("/t"));
}

TEST(FoldKeyTest, LowerCasesOnlyWhenAsked) {
  EXPECT_EQ(fold_key("Assets/ÄÖÜ/X.PNG", true), "assets/äöü/x.png");
  EXPECT_EQ(fold_key("Assets/X", false), "Assets/X");
  EXPECT_EQ(fold_key("İ", true), "i\xCC\x87");  // full mapping, not simple
}

class FolderChainTest : public ::testing::Test {
 protected:
  std::optional<std::string> check(std::string_view relative, bool check_last) {
    return check_folder_chain(cache_, target_.path(), relative, check_last);
  }

  TempDir target_;
  TempDir outside_;
  FolderCheckCache cache_;
};

TEST_F(FolderChainTest, RealFoldersPassAndAreCached) {
  target_.write("Assets/a/b.png", "x");
  EXPECT_EQ(check("Assets/a/b.png", true), std::nullopt);
  EXPECT_TRUE(cache_.contains(target_.path()));
  EXPECT_TRUE(cache_.contains(target_.at("Assets")));
  EXPECT_TRUE(cache_.contains(target_.at("Assets/a")));
  EXPECT_FALSE(cache_.contains(target_.at("Assets/a/b.png")));  // the entry itself is never cached
  EXPECT_EQ(cache_.size(), 3u);
}

TEST_F(FolderChainTest, LinkOnTheWayIsRefused) {
  outside_.write("x.png", "outside");
  target_.mkdir("Assets");
  target_.symlink("Assets/Link", outside_.path());
  EXPECT_EQ(
      check("Assets/Link/x.png", true),
      "Refusing to go through a symbolic link / junction (created after the scan?): " + target_.at("Assets/Link"));
  EXPECT_EQ(
      check("Assets/Link/x.png", false),
      "Refusing to go through a symbolic link / junction (created after the scan?): " + target_.at("Assets/Link"));
}

TEST_F(FolderChainTest, LinkAsTheEntryItselfDependsOnCheckLast) {
  outside_.write("x.png", "outside");
  target_.mkdir("Assets");
  target_.symlink("Assets/x.png", outside_.at("x.png"));
  EXPECT_EQ(
      check("Assets/x.png", true),
      "Refusing to go through a symbolic link / junction (created after the scan?): " + target_.at("Assets/x.png"));
  EXPECT_EQ(check("Assets/x.png", false), std::nullopt);  // a delete removes the link itself
}

TEST_F(FolderChainTest, FileWhereAFolderIsExpected) {
  target_.write("Assets/a", "file");
  EXPECT_EQ(check("Assets/a/b.png", true), target_.at("Assets/a") + " is no longer a folder");
  // As the entry itself it may be anything but a link.
  EXPECT_EQ(check("Assets/a", true), std::nullopt);
}

TEST_F(FolderChainTest, MissingFolderIsSuccess) {
  target_.mkdir("Assets");
  EXPECT_EQ(check("Assets/missing/deeper/x.png", true), std::nullopt);
  EXPECT_FALSE(cache_.contains(target_.at("Assets/missing")));
}

TEST_F(FolderChainTest, CachedFolderIsNotInspectedAgain) {
  target_.mkdir("Assets/a");
  EXPECT_EQ(check("Assets/a/x", true), std::nullopt);
  // Swapped for a link after the first check: trusted for the run (the
  // change itself is then refused by the descriptor walk).
  testing::remove_tree(target_.at("Assets/a"));
  target_.symlink("Assets/a", outside_.path());
  EXPECT_EQ(check("Assets/a/x", true), std::nullopt);
}

TEST_F(FolderChainTest, CannotInspect) {
  std::string long_name(300, 'n');  // longer than a name may be
  target_.mkdir("Assets");
  auto message = check("Assets/" + long_name + "/x", true);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(*message, "Cannot inspect " + target_.at("Assets/" + long_name) + ": File name too long (os error 36)");
}

TEST(TargetRootCheckTest, RootMustBeARealFolder) {
  TempDir t;
  t.mkdir("real");
  t.symlink("link", t.at("real"));
  t.write("file", "x");
  FolderCheckCache cache;
  EXPECT_EQ(check_folder_chain(cache, t.at("real"), "", false), std::nullopt);
  EXPECT_EQ(check_folder_chain(cache, t.at("link"), "", false),
            "Refusing to go through a symbolic link / junction (created after the scan?): " + t.at("link"));
  EXPECT_EQ(check_folder_chain(cache, t.at("file"), "", false), t.at("file") + " is no longer a folder");
  EXPECT_EQ(check_folder_chain(cache, t.at("missing"), "", false), std::nullopt);
}

// A drive mounted as the target (a mount root) is a real folder as the
// root; below the root a mount counts as a link. Mounting is Linux's here;
// on Windows a drive root is checked by the drive-root refusal of the scan.
TEST(TargetRootCheckTest, MountRootIsAcceptedAsRootOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "mounts a tmpfs (Linux); Windows drive roots are refused by the scan's drive-root check";
#else
  TempDir t;
  test::ScopedTmpfs mount(t.at("mnt"), "1m");
  ASSERT_TRUE(mount.mounted()) << "mounting a tmpfs needs root: " << mount.error();
  FolderCheckCache cache;
  EXPECT_EQ(check_folder_chain(cache, t.at("mnt"), "", false), std::nullopt);
  FolderCheckCache fresh;
  EXPECT_EQ(check_folder_chain(fresh, t.path(), "mnt/x", true),
            "Refusing to go through a symbolic link / junction (created after the scan?): " + t.at("mnt"));
#endif
}

}  // namespace
}  // namespace vellamir::sync
