// Whole-file helpers against real temporary folders; the fault layer acts
// out failures of single system calls.
#include "fsutil/atomic_write.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include <gtest/gtest.h>

#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir::fs {
namespace {

using testing::TempDir;

// The names in a folder, hidden ones included, so a leftover ".s.json.tmp-" file would show up in
// a comparison.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  ::closedir(dir);
  return names;
}

// lstat looks at the name itself and does not follow a link.
uint32_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ReadFileTest, ContentAndErrors) {
  TempDir t;
  // The explicit length keeps the zero byte; without it the string would end after "a".
  t.write("f", std::string("a\0b", 3));
  t.mkdir("d");
  t.symlink("link", "f");
  // A pipe without a writer and a socket: a read would wait forever or
  // fail late; both are refused at once, like a copy from them.
  ASSERT_EQ(::mkfifo(t.at("pipe").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = t.at("sock");
  // sun_path is a short fixed array. Being strictly smaller leaves room for an ending zero, which
  // the zeroed `address` already holds.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(*read_file(t.at("f")), std::string("a\0b", 3));
  EXPECT_EQ(*read_file(t.at("link")), std::string("a\0b", 3));
  // The socket gives ENXIO because open itself fails on it, before the file type can be looked at.
  // "f/x" gives ENOTDIR since "f" is a file, unlike "missing/f", where the first part does not
  // exist.
  struct Case {
    const char* name;
    int error;
  } cases[] = {{"missing", ENOENT},
               {"d", EISDIR},
               {"missing/f", ENOENT},
               {"f/x", ENOTDIR},
               {"pipe", OsError::kNotRegularFile},
               {"sock", ENXIO},
               {"/dev/null", OsError::kNotRegularFile}};
  for (const auto& c : cases) {
    // Absolute names such as /dev/null are used as they stand; the others lie in the temporary
    // folder.
    const std::string path = c.name[0] == '/' ? c.name : t.at(c.name);
    auto r = read_file(path);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().code(), c.error) << c.name;
    Status copied = copy_to_new_file(path, t.at("copy"));
    ASSERT_FALSE(copied.ok()) << c.name;
    EXPECT_EQ(copied.error().code(), c.error) << c.name;
    // The source is checked before the target is created, so a refused copy leaves no empty file.
    EXPECT_FALSE(t.exists("copy")) << c.name;
  }
  ::close(sock);
  EXPECT_EQ(OsError(OsError::kNotRegularFile).text(), "Not a regular file");
}

TEST(ReadFileTest, UnreadableFileFailsWithAccessDenied) {
  TempDir t;
  t.write("secret", "x");
  ::chmod(t.at("secret").c_str(), 0);
  testing::ScopedNoDacOverride no_override;
  // A process that may override permission bits, as root usually can, would read the file anyway,
  // so the test stops here if the bits have no effect.
  ASSERT_TRUE(testing::permission_bits_enforced());
  auto r = read_file(t.at("secret"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code(), EACCES);
}

TEST(AtomicWriteTest, CreatesAndReplacesLeavingNothingElse) {
  TempDir t;
  ASSERT_TRUE(write_file_atomically(t.at("s.json"), "first"));
  EXPECT_EQ(t.read("s.json"), "first");
  ::chmod(t.at("s.json").c_str(), 0640);
  ASSERT_TRUE(write_file_atomically(t.at("s.json"), "second"));
  EXPECT_EQ(t.read("s.json"), "second");
  // 0640 was set between the two writes, so it can only come from the old file: under a umask of
  // 022 a new file would have 0644.
  EXPECT_EQ(mode_of(t.at("s.json")), 0640u);
  EXPECT_EQ(names_in(t.path()), std::set<std::string>{"s.json"});
}

// The temporary file belongs in the target's folder, so creating it is what fails with ENOENT.
TEST(AtomicWriteTest, MissingFolderIsNotCreated) {
  TempDir t;
  Status s = write_file_atomically(t.at("nope/s.json"), "x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code(), ENOENT);
  EXPECT_FALSE(t.exists("nope"));
}

// A step that fails leaves the old file (the new one once renamed) and no
// temporary file.
TEST(AtomicWriteTest, FailureAtEachStepKeepsAWholeFile) {
  for (WriteStep failing : kWriteSteps) {
    SCOPED_TRACE(write_step_name(failing));
    // Each step gets a new folder, so nothing left by one turn can affect the next.
    TempDir t;
    t.write("s.json", "old");
    std::vector<WriteStep> seen;
    // The hook records each step it is asked about and fails just the chosen one with EIO.
    Status s = write_file_atomically(t.at("s.json"), "new", [&](WriteStep step) -> std::optional<OsError> {
      seen.push_back(step);
      if (step == failing) return OsError(EIO);
      return std::nullopt;
    });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code(), EIO);
    // Nothing may run after the failed step.
    EXPECT_EQ(seen.back(), failing);
    // The rename is the turning point: a failure in any of the five steps up to and including it
    // leaves "old", while one in the folder flush comes after "new" is in place.
    EXPECT_EQ(t.read("s.json"), failing == WriteStep::kSyncFolder ? "new" : "old");
    EXPECT_EQ(names_in(t.path()), std::set<std::string>{"s.json"});
  }
}

// Mode 0555 allows listing and entering the folder but not adding names, so the temporary file
// cannot be made and the target is never reached.
TEST(AtomicWriteTest, UnwritableFolderFailsAndKeepsTheFile) {
  TempDir t;
  t.write("d/s.json", "old");
  ::chmod(t.at("d").c_str(), 0555);
  testing::ScopedNoDacOverride no_override;
  ASSERT_TRUE(testing::permission_bits_enforced());
  Status s = write_file_atomically(t.at("d/s.json"), "new");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code(), EACCES);
  EXPECT_EQ(t.read("d/s.json"), "old");
}

TEST(CreateFoldersTest, NestedExistingAndBlocked) {
  TempDir t;
  ASSERT_TRUE(create_folders(t.at("a/b/c"), 0700));
  // Only the owner's bits are compared, as a new folder can inherit others, such as setgid, from
  // its parent.
  EXPECT_EQ(mode_of(t.at("a/b/c")) & 0700, 0700u);
  EXPECT_TRUE(create_folders(t.at("a/b/c"), 0700));
  t.write("file", "x");
  // mkdir reports EEXIST for a file as well as for a folder; only the folder counts as success.
  EXPECT_EQ(create_folders(t.at("file"), 0700).error().code(), EEXIST);
  // ENOTDIR is not ENOENT, so no parent is tried.
  EXPECT_EQ(create_folders(t.at("file/sub"), 0700).error().code(), ENOTDIR);
}

TEST(CopyToNewFileTest, CopiesContentModeAndTime) {
  TempDir t;
  t.write("from", "content");
  ::chmod(t.at("from").c_str(), 0604);
  t.set_mtime("from", 1'600'000'000);
  ASSERT_TRUE(copy_to_new_file(t.at("from"), t.at("to")));
  EXPECT_EQ(t.read("to"), "content");
  // 0604 differs from the 0600 the copy is created with, so this shows that the source's bits were
  // applied.
  EXPECT_EQ(mode_of(t.at("to")), 0604u);
  struct stat st {};
  ::stat(t.at("to").c_str(), &st);
  // A time in the past cannot come from the copying itself.
  EXPECT_EQ(st.st_mtim.tv_sec, 1'600'000'000);
}

TEST(CopyToNewFileTest, NeverWritesThroughOrOverAnExistingName) {
  TempDir t;
  t.write("from", "new");
  t.write("taken", "keep");
  t.symlink("dangling", "elsewhere");
  t.mkdir("folder");
  // The first three rows block the target, the last two the source. Following "dangling" would
  // create "elsewhere", which is checked below.
  struct Case {
    const char* from;
    const char* to;
    int error;
  } cases[] = {{"from", "taken", EEXIST},
               {"from", "dangling", EEXIST},
               {"from", "folder", EEXIST},
               {"missing", "new1", ENOENT},
               {"folder", "new2", EISDIR}};
  for (const auto& c : cases) {
    Status s = copy_to_new_file(t.at(c.from), t.at(c.to));
    ASSERT_FALSE(s.ok()) << c.to;
    EXPECT_EQ(s.error().code(), c.error) << c.to;
  }
  EXPECT_EQ(t.read("taken"), "keep");
  EXPECT_FALSE(t.exists("elsewhere"));
  EXPECT_FALSE(t.exists("new1"));
  EXPECT_FALSE(t.exists("new2"));
}

TEST(RenameToNewNameTest, MovesOnlyToAFreeName) {
  TempDir t;
  t.write("a", "A");
  t.write("b", "B");
  // The contents of both files are read afterwards to show that the refused rename changed
  // neither.
  EXPECT_EQ(rename_to_new_name(t.at("a"), t.at("b")).error().code(), EEXIST);
  EXPECT_EQ(t.read("a"), "A");
  EXPECT_EQ(t.read("b"), "B");
  ASSERT_TRUE(rename_to_new_name(t.at("a"), t.at("c")));
  EXPECT_FALSE(t.exists("a"));
  EXPECT_EQ(t.read("c"), "A");
  EXPECT_EQ(rename_to_new_name(t.at("a"), t.at("d")).error().code(), ENOENT);
}

}  // namespace
}  // namespace vellamir::fs
