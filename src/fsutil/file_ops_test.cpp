// Descriptor-relative folder and file operations against real folders.
#include "fsutil/file_ops.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "fsutil/folder.h"
#include "testing/temp_dir.h"

namespace vellamir::fs {
namespace {

using testing::TempDir;

// The parameter picks how open_beneath works: true lets it use openat2, false forces the walk by
// component. The switch is static and so outlives the test, which is why TearDown sets it back to
// true.
class OpenBeneathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Folder::use_openat2_for_testing(GetParam()); }
  void TearDown() override { Folder::use_openat2_for_testing(true); }
};

TEST_P(OpenBeneathTest, NeverFollowsLinksNorLeavesTheBase) {
  TempDir t;
  TempDir outside;
  t.mkdir("a/b/c");
  t.write("a/file", "x");
  t.symlink("a/link", outside.path());
  t.symlink("a/b/up", "..");
  t.mkdir("a/mnt");
  // Mounting needs privileges. Without them the test fails here with the system's reason instead
  // of passing with the mount case left out.
  ASSERT_EQ(::mount("tmpfs", t.at("a/mnt").c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  auto base = Folder::open_nofollow(t.path());
  ASSERT_TRUE(base.ok());

  struct Case {
    const char* relative;
    int error;  // 0: opens
  };
  // Both ways of opening must give the same codes. The link a/b/up leads to a, which is still
  // below the base, and is refused all the same: where a link points does not matter. For a/link/x
  // the refusal comes at the link, so it is ELOOP although outside has no x, which would otherwise
  // give ENOENT.
  for (const Case& c : std::initializer_list<Case>{{"", 0},
                                                   {"a/b/c", 0},
                                                   {"a/link", ELOOP},
                                                   {"a/link/x", ELOOP},
                                                   {"a/b/up", ELOOP},
                                                   {"a/file", ENOTDIR},
                                                   {"a/file/x", ENOTDIR},
                                                   {"a/missing/x", ENOENT},
                                                   {"a/mnt", ELOOP},       // another mount counts as a link
                                                   {"a/../..", ELOOP}}) {  // never above the base
    auto opened = base->open_beneath(c.relative);
    if (c.error == 0) {
      // The streamed message is evaluated only when the check fails, so error() is not called on
      // an opened folder.
      EXPECT_TRUE(opened.ok()) << c.relative << ": " << opened.error().text();
    } else {
      ASSERT_FALSE(opened.ok()) << c.relative;
      EXPECT_EQ(opened.error().code(), c.error) << c.relative << ": " << opened.error().text();
    }
  }
  ::umount2(t.at("a/mnt").c_str(), MNT_DETACH);
}

// Bool() yields false and true, so the whole table runs once for each way of opening.
INSTANTIATE_TEST_SUITE_P(Openat2AndComponentWalk, OpenBeneathTest, ::testing::Bool());

// The alias points to a real folder, so following it would succeed; ELOOP shows that the link
// itself was looked at.
TEST(FolderTest, OpenNofollowRefusesALinkAtTheLastComponent) {
  TempDir t;
  t.mkdir("real");
  t.symlink("alias", t.at("real"));
  t.write("file", "x");
  EXPECT_TRUE(Folder::open_nofollow(t.at("real")).ok());
  EXPECT_EQ(Folder::open_nofollow(t.at("alias")).error().code(), ELOOP);
  EXPECT_EQ(Folder::open_nofollow(t.at("file")).error().code(), ENOTDIR);
  EXPECT_EQ(Folder::open_nofollow(t.at("missing")).error().code(), ENOENT);
}

TEST(FolderTest, ListsKinds) {
  TempDir t;
  t.write("f", "x");
  t.mkdir("d");
  t.symlink("l", "d");
  auto folder = Folder::open_nofollow(t.path());
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(folder->list(entries).ok());
  // A listing comes in whatever order the file system gives. Sorted by name it is d, f, l, which
  // fixes the indexes below. The link l points to the folder d and must still be listed as a link.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, EntryKind::kFolder);
  EXPECT_EQ(entries[1].kind, EntryKind::kFile);
  EXPECT_EQ(entries[2].kind, EntryKind::kLink);
}

TEST(RemoveTreeTest, RemovesEverythingAndOnlyLinksOfLinkedThings) {
  TempDir t;
  TempDir outside;
  outside.write("keep/inner.txt", "keep");
  t.write("tree/a/b/c.txt", "x");
  t.write("tree/d.txt", "x");
  // One link leads to a folder and one to a file, at different depths. Following either would
  // reach keep/inner.txt, which has to survive.
  t.symlink("tree/a/to-outside", outside.at("keep"));
  t.symlink("tree/to-file", outside.at("keep/inner.txt"));
  auto base = Folder::open_nofollow(t.path());
  ASSERT_TRUE(remove_tree_at(*base, "tree").ok());
  EXPECT_FALSE(t.exists("tree"));
  EXPECT_EQ(outside.read("keep/inner.txt"), "keep");
  // A missing name at the top is an error, while entries that vanish inside the tree are passed
  // over.
  EXPECT_TRUE(remove_tree_at(*base, "tree").error().is_not_found());
}

TEST(RemoveTreeTest, MakeTreeWritableClearsReadOnlyButLeavesLinkedThingsAlone) {
  TempDir t;
  TempDir outside;
  outside.write("ro.txt", "x");
  ::chmod(outside.at("ro.txt").c_str(), 0444);
  // The file is written before its folder loses the write bit; afterwards an ordinary user could
  // no longer create it.
  t.write("tree/sub/f.txt", "x");
  ::chmod(t.at("tree/sub/f.txt").c_str(), 0444);
  ::chmod(t.at("tree/sub").c_str(), 0555);
  t.symlink("tree/link", outside.at("ro.txt"));
  auto base = Folder::open_nofollow(t.path());
  ASSERT_TRUE(make_tree_writable_at(*base, "tree").ok());
  struct stat st;
  ::stat(t.at("tree/sub").c_str(), &st);
  // Only the owner's write bit is added: 0555 becomes 0755 here, and 0444 becomes 0644 for the
  // file below.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ::stat(t.at("tree/sub/f.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ::stat(outside.at("ro.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // The tree walk skips links before it gets to make_writable_at, so the refusal of a link is
  // tested by calling that function directly.
  auto tree = base->open_beneath("tree");
  EXPECT_EQ(make_writable_at(*tree, "link").error().code(), EOPNOTSUPP);
  ::stat(outside.at("ro.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(RenameTest, NoReplaceKeepsAnExistingEntry) {
  TempDir t;
  t.write("a", "a");
  t.write("b", "b");
  auto base = Folder::open_nofollow(t.path());
  // The refused rename must leave both names alone: b keeps its content here, and a is still there
  // to be renamed to c below.
  EXPECT_EQ(rename_noreplace_at(*base, "a", "b").error().code(), EEXIST);
  EXPECT_EQ(t.read("b"), "b");
  EXPECT_TRUE(rename_noreplace_at(*base, "a", "c").ok());
  EXPECT_TRUE(rename_at(*base, "c", "b").ok());  // the plain rename replaces
  EXPECT_EQ(t.read("b"), "a");
}

// The three ways to copy content: shared blocks, the kernel copy (same
// file system) and the buffer (between file systems the kernel refuses).
TEST(ContentCopierTest, CopiesExactlyWithinAndAcrossFileSystems) {
  TempDir t;
  t.mkdir("mnt");
  ASSERT_EQ(::mount("tmpfs", t.at("mnt").c_str(), "tmpfs", 0, "size=16m"), 0) << std::strerror(errno);
  // The destination is always in the temporary folder itself, so "" copies within one file system
  // and "mnt" copies from the tmpfs to another.
  for (const char* from_folder : {"", "mnt"}) {
    // An empty file, a single byte, exactly 4096 bytes, and 5 MiB plus 7 bytes, so that the last
    // piece of a long copy does not end on a round boundary.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{5 * 1024 * 1024 + 7}}) {
      SCOPED_TRACE(std::string(from_folder) + " " + std::to_string(size));
      std::string content(size, '\0');
      // With i * 7 alone the bytes would repeat every 256. The second term shifts them, so a block
      // copied to the wrong place shows: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after
      // the cast.
      for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + i / 251);
      std::string from_path = std::string(from_folder).empty() ? "src.bin" : std::string(from_folder) + "/src.bin";
      t.write(from_path, content);
      auto base = Folder::open_nofollow(t.path());
      auto from = File::open_read(t.at(from_path));
      ASSERT_TRUE(from.ok());
      ::unlink(t.at("dst.bin").c_str());
      // create_at refuses an existing name, so the copy of the round before had to go first. In
      // the first round there is none, and the failed unlink does not matter.
      auto to = File::create_at(*base, "dst.bin");
      ASSERT_TRUE(to.ok());
      ContentCopier copier(*from, *to);
      auto cloned = copier.clone_whole();
      ASSERT_TRUE(cloned.ok());
      // Being unable to share blocks is a result and not an error; the content is then copied from
      // the start, and the count must equal the whole size.
      if (*cloned != ContentCopier::Clone::kDone) {
        auto n = copier.copy_rest();
        ASSERT_TRUE(n.ok()) << n.error().text();
        EXPECT_EQ(*n, size);
      }
      ASSERT_TRUE(to->close().ok());
      EXPECT_EQ(t.read("dst.bin"), content);
    }
  }
  ::umount2(t.at("mnt").c_str(), MNT_DETACH);
}

TEST(FileTest, RefusesWhatIsNotARegularFile) {
  TempDir t;
  // Nothing opens the pipe for writing. A plain blocking open for reading would wait for a writer
  // and hang the test.
  ASSERT_EQ(::mkfifo(t.at("pipe").c_str(), 0644), 0);
  t.mkdir("dir");
  t.write("target", "x");
  t.symlink("link", t.at("target"));
  auto base = Folder::open_nofollow(t.path());
  EXPECT_EQ(File::open_read(t.at("pipe")).error().code(), EINVAL);  // and did not block
  EXPECT_EQ(File::open_read(t.at("dir")).error().code(), EISDIR);
  EXPECT_TRUE(File::open_read(t.at("pipe")).error().is_not_regular_file());
  EXPECT_TRUE(File::open_read(t.at("dir")).error().is_folder());
  EXPECT_TRUE(File::open_read(t.at("link")).ok());  // the source side follows links
  EXPECT_EQ(File::open_read_at(*base, "link").error().code(), ELOOP);
  // Creating never opens what is already there.
  EXPECT_EQ(File::create_at(*base, "link").error().code(), EEXIST);
  EXPECT_EQ(File::create_at(*base, "pipe").error().code(), EEXIST);
  // Had create_at gone through the link, it could have emptied or replaced the target.
  EXPECT_EQ(t.read("target"), "x");
}

TEST(FileTest, SetsPermissionsAndTimeOnTheOpenFile) {
  TempDir t;
  auto base = Folder::open_nofollow(t.path());
  auto f = File::create_at(*base, "f");
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(f->write_all("hello", 5).ok());
  ASSERT_TRUE(f->set_permissions(0640).ok());
  // The fraction is a whole number of 100 ns ticks (1'234'567 of them), so the time read back can
  // be compared exactly. The two times differ, so swapped arguments would be noticed.
  FileTicks when = ticks_from_unix(1'500'000'000, 123'456'700);
  FileTicks read = ticks_from_unix(1'600'000'000, 0);
  // The times are set after the write, since writing moves the modification time to the present.
  ASSERT_TRUE(f->set_times(read, when).ok());
  auto meta = f->metadata();
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(meta->permissions, 0640u);
  EXPECT_EQ(meta->modified, when);
  EXPECT_EQ(meta->accessed, read);
  EXPECT_EQ(meta->size, 5u);
  ASSERT_TRUE(f->close().ok());
  ASSERT_TRUE(set_times_at(*base, "f", read, ticks_from_unix(1'400'000'000, 0)).ok());
  EXPECT_EQ(symlink_metadata(t.at("f"))->modified, ticks_from_unix(1'400'000'000, 0));
  EXPECT_EQ(base->child_metadata_fresh("f")->modified, ticks_from_unix(1'400'000'000, 0));
}

// A file created with a mode gets it less the umask, which creation_mask
// reports as the process has it.
TEST(FileTest, CreatesWithTheGivenModeLessTheUmask) {
  TempDir t;
  auto base = Folder::open_nofollow(t.path());
  ASSERT_TRUE(base.ok());
  // The umask can be read only by setting another, so it is put back at once. It belongs to the
  // whole process: a file created by another thread in between would get its mode unmasked.
  const mode_t umask_now = ::umask(0);
  ::umask(umask_now);
  EXPECT_EQ(creation_mask(), static_cast<uint32_t>(umask_now));
  // A default ACL would take the place of the umask, and the mode expected below would not hold.
  // With a umask of 022 that mode is 0755.
  EXPECT_FALSE(base->has_default_acl());
  ASSERT_TRUE(File::create_at(*base, "f", 0777).ok());
  EXPECT_EQ(symlink_metadata(t.at("f"))->permissions, 0777u & ~umask_now);
}

// With the size known the copy ends without the call that finds the end;
// a file that grew since is copied as far as that size.
TEST(ContentCopierTest, CopyRestStopsAtTheKnownSize) {
  TempDir t;
  t.write("src", "0123456789");
  auto base = Folder::open_nofollow(t.path());
  // The source has 10 bytes. The limits copy nothing, stop at "0123", end exactly at the last
  // byte, and lie beyond the end, where the file's own end stops the copy and 10 is returned.
  for (uint64_t expected : {uint64_t{0}, uint64_t{4}, uint64_t{10}, UINT64_MAX}) {
    SCOPED_TRACE(expected);
    auto from = File::open_read(t.at("src"));
    (void)remove_file_at(*base, "dst");
    auto to = File::create_at(*base, "dst");
    ASSERT_TRUE(from.ok() && to.ok());
    ContentCopier copier(*from, *to);
    auto n = copier.copy_rest(expected);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, std::min<uint64_t>(expected, 10));
    ASSERT_TRUE(to->close().ok());
    EXPECT_EQ(t.read("dst"), std::string("0123456789").substr(0, *n));
  }
}

TEST(FlushTest, FlushesTheFileSystemOfAPath) {
  TempDir t;
  EXPECT_TRUE(flush_file_system(t.path()).ok());
  EXPECT_TRUE(flush_file_system(t.at("missing")).error().is_not_found());
}

}  // namespace
}  // namespace vellamir::fs
