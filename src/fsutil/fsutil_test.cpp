// The platform layer against real temporary folders.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

#include "fsutil/dir.h"
#include "fsutil/metadata.h"
#include "fsutil/os_error.h"
#include "fsutil/paths.h"
#include "fsutil/system_info.h"
#include "testing/temp_dir.h"

namespace vellamir::fs {
namespace {

using testing::TempDir;

TEST(OsErrorTest, TextAndClassification) {
  EXPECT_EQ(OsError(ENOENT).text(), "No such file or directory (os error 2)");
  EXPECT_TRUE(OsError(ENOENT).is_not_found());
  EXPECT_FALSE(OsError(EACCES).is_not_found());
  EXPECT_TRUE(OsError(ENOSPC).is_disk_full());
  EXPECT_TRUE(OsError(EDQUOT).is_disk_full());
  EXPECT_FALSE(OsError(EIO).is_disk_full());
}

TEST(MetadataTest, KindsSizesTimesAndPermissions) {
  TempDir t;
  t.write("f.txt", "hello");
  t.mkdir("d");
  t.symlink("link-to-d", "d");
  t.symlink("dangling", "missing");
  t.set_mtime("f.txt", 1'700'000'000);
  ::chmod(t.at("f.txt").c_str(), 0444);

  auto f = symlink_metadata(t.at("f.txt"));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->kind, EntryKind::kFile);
  EXPECT_EQ(f->size, 5u);
  EXPECT_EQ(f->modified, (1'700'000'000LL + 11'644'473'600LL) * 10'000'000LL);
  EXPECT_TRUE(f->read_only);
  EXPECT_EQ(f->permissions, 0444u);

  EXPECT_EQ(symlink_metadata(t.at("d"))->kind, EntryKind::kFolder);
  EXPECT_EQ(symlink_metadata(t.at("link-to-d"))->kind, EntryKind::kLink);
  EXPECT_EQ(metadata(t.at("link-to-d"))->kind, EntryKind::kFolder);
  EXPECT_EQ(symlink_metadata(t.at("dangling"))->kind, EntryKind::kLink);

  auto missing = metadata(t.at("dangling"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_not_found());
}

TEST(MetadataTest, MountRootIsALinkUnlessFollowed) {
  // /proc is a mount root on every Linux machine.
  auto proc = symlink_metadata("/proc");
  ASSERT_TRUE(proc.ok());
  EXPECT_EQ(proc->kind, EntryKind::kLink);
  EXPECT_EQ(metadata("/proc")->kind, EntryKind::kFolder);
}

TEST(MetadataTest, TicksRoundTripIncludingBefore1970) {
  for (int64_t seconds : {0LL, 1LL, -1LL, 1'700'000'000LL, -11'644'473'600LL}) {
    for (uint32_t nanos : {0u, 100u, 999'999'900u}) {
      int64_t s2;
      uint32_t n2;
      unix_from_ticks(ticks_from_unix(seconds, nanos), s2, n2);
      EXPECT_EQ(s2, seconds);
      EXPECT_EQ(n2, nanos);
    }
  }
  EXPECT_EQ(ticks_from_unix(0, 0), 116'444'736'000'000'000LL);
}

TEST(DirTest, ListsEntriesWithMetadataAndRefusesLinkedChildren) {
  TempDir t;
  t.write("a.txt", "12");
  t.mkdir("sub");
  t.symlink("ln", "sub");
  auto dir = Dir::open(t.path());
  ASSERT_TRUE(dir.ok());
  std::vector<DirEntry> entries;
  ASSERT_TRUE(dir->list(entries).ok());
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(entries[0].meta.size, 2u);
  EXPECT_EQ(entries[1].name, "ln");
  EXPECT_TRUE(entries[1].meta.is_link());
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].meta.is_folder());

  EXPECT_TRUE(dir->open_child("sub").ok());
  auto through_link = dir->open_child("ln");
  ASSERT_FALSE(through_link.ok());
  // Linux says ENOTDIR for O_DIRECTORY|O_NOFOLLOW on a link.
  EXPECT_TRUE(through_link.error().code() == ELOOP || through_link.error().code() == ENOTDIR);
  EXPECT_EQ(dir->open_child("a.txt").error().code(), ENOTDIR);
  EXPECT_TRUE(dir->open_child("nope").error().is_not_found());
  EXPECT_TRUE(Dir::open(t.at("nope")).error().is_not_found());
}

TEST(DirTest, ListsLargeFolderCompletely) {
  TempDir t;
  for (int i = 0; i < 3000; ++i) t.write("f" + std::to_string(i) + "-with-a-longer-name", "");
  auto dir = Dir::open(t.path());
  std::vector<DirEntry> entries;
  ASSERT_TRUE(dir->list(entries).ok());
  EXPECT_EQ(entries.size(), 3000u);
}

TEST(PathsTest, LexicalHelpers) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/a/b/c", "/a/b", "c"},
           {"/a/b/", "/a", "b"},
           {"/a", "/", "a"},
           {"/", "", ""},
           {"a", "", "a"},
           {"", "", ""},
           {"a//b", "a", "b"},
       }) {
    EXPECT_EQ(parent(c.path), c.parent) << c.path;
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
  }
  EXPECT_EQ(join("/a", "b"), "/a/b");
  EXPECT_EQ(join("/a/", "/b"), "/a/b");
  EXPECT_EQ(join("", "b"), "b");
  EXPECT_EQ(*absolute("/a/./b/../c//d/"), "/a/c/d");
  EXPECT_EQ(*absolute("/.."), "/");
  EXPECT_TRUE(is_root("/"));
  EXPECT_FALSE(is_root("/a"));
}

TEST(PathsTest, AbsoluteUsesWorkingDirectoryAndCanonicalResolvesLinks) {
  TempDir t;
  t.mkdir("real");
  t.symlink("alias", "real");
  auto real = canonical(t.at("real"));
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(*canonical(t.at("alias")), *real);
  EXPECT_TRUE(canonical(t.at("missing")).error().is_not_found());
  auto rel = absolute("x/y");
  ASSERT_TRUE(rel.ok());
  EXPECT_EQ(rel->front(), '/');
  EXPECT_EQ(file_name(*rel), "y");
}

TEST(SystemInfoTest, ProcessorsAndProcessId) {
  EXPECT_GE(processor_count(), 1u);
  EXPECT_EQ(process_id(), static_cast<uint32_t>(::getpid()));
}

}  // namespace
}  // namespace vellamir::fs
