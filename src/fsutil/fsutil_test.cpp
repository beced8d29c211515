// The platform layer against real temporary folders.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

#include "fsutil/metadata.h"
#include "fsutil/os_error.h"
#include "fsutil/paths.h"
#include "fsutil/system_info.h"
#include "fsutil/walk_dir.h"
#include "testing/temp_dir.h"

namespace vellamir::fs {
namespace {

using testing::TempDir;

// The expected texts carry the Linux numbers, such as 2 for ENOENT. A used-up quota counts as a
// full disk, while a plain I/O error does not.
TEST(OsErrorTest, TextAndClassification) {
  EXPECT_EQ(OsError(ENOENT).text(), "No such file or directory (os error 2)");
  EXPECT_TRUE(OsError(ENOENT).is_not_found());
  EXPECT_FALSE(OsError(EACCES).is_not_found());
  EXPECT_TRUE(OsError(ENOSPC).is_disk_full());
  EXPECT_TRUE(OsError(EDQUOT).is_disk_full());
  EXPECT_FALSE(OsError(EIO).is_disk_full());
}

// The engines decide on kinds only; every code they may meet has the kind
// they expect, and of() gives back an error of the kind it was asked for.
TEST(OsErrorTest, KindsOfCodes) {
  using Kind = OsError::Kind;
  struct Case {
    int code;
    Kind kind;
  };
  // Several codes share a kind, EACCES with EPERM and ENOSPC with EDQUOT, so of() can promise the
  // kind but not the original code.
  for (const Case& c : {Case{ENOENT, Kind::kNotFound}, Case{EEXIST, Kind::kAlreadyExists}, Case{ELOOP, Kind::kIsLink},
                        Case{ENOTDIR, Kind::kNotAFolder}, Case{EISDIR, Kind::kIsAFolder},
                        Case{OsError::kNotRegularFile, Kind::kNotRegularFile}, Case{EACCES, Kind::kPermissionDenied},
                        Case{EPERM, Kind::kPermissionDenied}, Case{EROFS, Kind::kReadOnlyFileSystem},
                        Case{ENOTEMPTY, Kind::kNotEmpty}, Case{ENOSPC, Kind::kDiskFull}, Case{EDQUOT, Kind::kDiskFull},
                        Case{EBUSY, Kind::kBusy}, Case{EOPNOTSUPP, Kind::kNotSupported}, Case{EIO, Kind::kInputOutput},
                        Case{EINVAL, Kind::kOther}, Case{EXDEV, Kind::kOther}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(OsError(c.code).kind(), c.kind);
    // kOther stands for no particular code, so of() answers it with an input/output error; the
    // other kinds come back unchanged.
    EXPECT_EQ(OsError::of(c.kind).kind(), c.kind == Kind::kOther ? Kind::kInputOutput : c.kind);
  }
  EXPECT_EQ(OsError::of(Kind::kAlreadyExists).text(), "File exists (os error 17)");
  // A code whose kind the caller knows keeps its text.
  const OsError refused(EINVAL, Kind::kNotRegularFile);
  EXPECT_TRUE(refused.is_not_regular_file());
  EXPECT_EQ(refused.text(), "Invalid argument (os error 22)");
  // Both hold code 22, so the kind has to take part in the comparison.
  EXPECT_NE(refused, OsError(EINVAL));
}

// symlink_metadata() describes the link itself and metadata() its target. The dangling link
// separates them: the first call succeeds and the second reports not found.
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
  // Times are 100 ns ticks since 1601. That year lies 11,644,473,600 seconds before 1970, so the
  // sum is 13,344,473,600 seconds, or 133,444,736,000,000,000 ticks.
  EXPECT_EQ(f->modified, (1'700'000'000LL + 11'644'473'600LL) * 10'000'000LL);
  // Mode 0444 has no write bit, hence read-only, and the bits themselves come back as they were
  // set.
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
  // Without following, a mount root has the same kind as a link, so code that stops at links stops
  // at mounts too.
  EXPECT_EQ(proc->kind, EntryKind::kLink);
  EXPECT_EQ(metadata("/proc")->kind, EntryKind::kFolder);
}

TEST(MetadataTest, TicksRoundTripIncludingBefore1970) {
  // The last value is the year 1601, tick 0. Second -1 with 999,999,900 ns is one tick before
  // 1970: seconds round down and the nanoseconds stay positive.
  for (int64_t seconds : {0LL, 1LL, -1LL, 1'700'000'000LL, -11'644'473'600LL}) {
    // Multiples of 100 ns, because a tick can hold nothing finer; 150 would not come back.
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

// Owns its name, so it stays valid while the WalkEntry is reused for the next entry.
struct Listed {
  std::string name;
  EntryKind kind;
  uint64_t size;
};

// A folder's entries come in no fixed order, so sorting lets the tests use fixed indexes. The
// error check tells a complete listing from one cut short.
std::vector<Listed> list_sorted(WalkDir& dir) {
  std::vector<Listed> out;
  WalkEntry entry;
  while (dir.next(entry)) out.push_back({std::string(entry.name), entry.kind, entry.size});
  EXPECT_FALSE(dir.error().has_value());
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return out;
}

TEST(WalkDirTest, ListsEntriesAndRefusesLinkedChildren) {
  TempDir t;
  t.write("a.txt", "12");
  t.mkdir("sub");
  t.symlink("ln", "sub");
  auto dir = WalkDir::open(t.path());
  ASSERT_TRUE(dir.ok());
  auto entries = list_sorted(*dir);
  // Three entries means that "." and ".." are left out.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(entries[0].size, 2u);
  EXPECT_EQ(entries[1].name, "ln");
  EXPECT_EQ(entries[1].kind, EntryKind::kLink);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_EQ(entries[2].kind, EntryKind::kFolder);

  EXPECT_TRUE(dir->open_child("sub").ok());
  // The link leads to a real folder and is refused all the same. The plain file below gets a
  // different code, so callers can tell the two apart.
  EXPECT_EQ(dir->open_child("ln").error().code(), ELOOP);
  EXPECT_EQ(dir->open_child("a.txt").error().code(), ENOTDIR);
  EXPECT_TRUE(dir->open_child("nope").error().is_not_found());
  EXPECT_EQ(dir->child_metadata("ln")->kind, EntryKind::kLink);
  EXPECT_TRUE(WalkDir::open(t.at("nope")).error().is_not_found());
}

TEST(WalkDirTest, ListsLargeFolderCompletely) {
  TempDir t;
  // The names have 21 to 24 characters, over 63,000 bytes in all. If they arrive in batches, an
  // entry lost or repeated between two of them changes the count.
  for (int i = 0; i < 3000; ++i) t.write("f" + std::to_string(i) + "-with-a-longer-name", "");
  auto dir = WalkDir::open(t.path());
  EXPECT_EQ(list_sorted(*dir).size(), 3000u);
}

TEST(WalkDirTest, RefusesToWalkIntoAMountRoot) {
  auto root = WalkDir::open("/");
  ASSERT_TRUE(root.ok());
  // Opening and metadata must agree: what one refuses as a link, the other calls a link.
  EXPECT_EQ(root->open_child("proc").error().code(), ELOOP);
  EXPECT_EQ(root->child_metadata("proc")->kind, EntryKind::kLink);
}

TEST(PathsTest, LexicalHelpers) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  };
  // A trailing slash makes no empty name, and a doubled one acts as a single separator. The root
  // has neither parent nor name, while a bare name has just an empty parent.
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
  // Where both sides bring a slash, one is kept.
  EXPECT_EQ(join("/a/", "/b"), "/a/b");
  EXPECT_EQ(join("", "b"), "b");
  // The dot goes, ".." takes b with it, and the doubled and final slashes disappear.
  EXPECT_EQ(*absolute("/a/./b/../c//d/"), "/a/c/d");
  // ".." at the root stays at the root.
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
  // Compared with another canonical path, not with t.at("real"), since the temporary folder may
  // itself be reached through a link.
  EXPECT_EQ(*canonical(t.at("alias")), *real);
  EXPECT_TRUE(canonical(t.at("missing")).error().is_not_found());
  auto rel = absolute("x/y");
  ASSERT_TRUE(rel.ok());
  // The working directory is not known here, so just the leading slash and the last name are
  // checked.
  EXPECT_EQ(rel->front(), '/');
  EXPECT_EQ(file_name(*rel), "y");
}

TEST(SystemInfoTest, ProcessorsAndProcessId) {
  // The number depends on the machine; a count of zero would be wrong on any.
  EXPECT_GE(processor_count(), 1u);
  EXPECT_EQ(process_id(), static_cast<uint32_t>(::getpid()));
}

}  // namespace
}  // namespace vellamir::fs
