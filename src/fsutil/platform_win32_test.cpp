// The Windows platform layer on real folders: long paths, links never
// followed, 100 ns times, read-only attributes, sharing violations, a full
// disk, path forms and processes.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fsutil/app_data_dir.h"
#include "fsutil/atomic_write.h"
#include "fsutil/file_ops.h"
#include "fsutil/folder.h"
#include "fsutil/handles_win32.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "fsutil/process.h"
#include "fsutil/walk_dir.h"
#include "testing/temp_dir.h"

namespace vellamir::fs {
namespace {

// Holds a file open with no sharing at all, as another program can.
class ExclusiveOpen {
 public:
  // The share mode of 0 makes later opens for reading, writing or deleting fail with a sharing
  // violation until the member handle is closed with the object.
  explicit ExclusiveOpen(const std::string& path)
      : h_(CreateFileW(win32::long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  bool ok() const { return h_.valid(); }

 private:
  win32::Handle h_;
};

// A failed open is recorded as a test failure and an empty Folder returned, so the value of a
// failed result is not read. ASSERT_TRUE would not compile here, as it needs a function returning
// void.
Folder open_folder(const std::string& path) {
  auto folder = Folder::open_nofollow(path);
  EXPECT_TRUE(folder.ok()) << path << ": " << (folder.ok() ? "" : folder.error().text());
  return folder.ok() ? std::move(folder).value() : Folder();
}

// Each row goes through parent(), file_name() and is_root() together, since all three rest on the
// same root length.
TEST(WindowsPathsTest, RootsParentsAndNames) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
    bool root;
  };
  // A drive or share root keeps its separator when it is the parent. The row with forward slashes
  // shows that separators stay as given, and a share is a root with or without a trailing one.
  const std::vector<Case> cases = {
      {"C:\\", "", "", true},
      {"C:\\Projects", "C:\\", "Projects", false},
      {"C:\\Projects\\Game\\", "C:\\Projects", "Game", false},
      {"C:/Projects/Game", "C:/Projects", "Game", false},
      {"\\\\?\\C:\\", "", "", true},
      {"\\\\?\\C:\\Game", "\\\\?\\C:\\", "Game", false},
      {"\\\\server\\share", "", "", true},
      {"\\\\server\\share\\Game", "\\\\server\\share\\", "Game", false},
      {"\\\\?\\UNC\\server\\share\\", "", "", true},
      {"\\\\?\\UNC\\server\\share\\Game", "\\\\?\\UNC\\server\\share\\", "Game", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parent(c.path), c.parent) << c.path;
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
    EXPECT_EQ(is_root(c.path), c.root) << c.path;
  }
  EXPECT_EQ(join("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(join("C:\\", "b"), "C:\\b");
  // Trailing dots and spaces are names here, never trimmed.
  EXPECT_EQ(win32::long_path("C:\\a\\b. "), L"\\\\?\\C:\\a\\b. ");
  // The ".." takes "b" with it and the single dot vanishes, which leaves "a" and "c".
  EXPECT_EQ(win32::long_path("C:\\a\\.\\b\\..\\c"), L"\\\\?\\C:\\a\\c");
}

// canonical() needs a real entry and answers in the long form; absolute() works on text, so the
// "x" it steps over need not exist.
TEST(WindowsPathsTest, AbsoluteAndCanonical) {
  testing::TempDir t;
  t.mkdir("real/inner");
  auto canonical_path = canonical(t.at("real/inner"));
  ASSERT_TRUE(canonical_path.ok()) << canonical_path.error().text();
  EXPECT_TRUE(canonical_path->starts_with("\\\\?\\")) << *canonical_path;
  EXPECT_TRUE(canonical_path->ends_with("\\real\\inner")) << *canonical_path;
  auto missing = canonical(t.at("real/missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_not_found()) << missing.error().text();
  auto abs = absolute(t.at("real/./x/../inner"));
  ASSERT_TRUE(abs.ok());
  EXPECT_EQ(*abs, t.at("real\\inner"));
}

// Beyond the old 260-character limit everything works through the long
// form: create, write, list, read, time, remove.
TEST(WindowsPlatformTest, LongPaths) {
  testing::TempDir t;
  std::string relative;
  // Twelve names of 40 letters, from a to l, and 11 separators make 491 characters before the
  // temporary folder's own path is added.
  for (int i = 0; i < 12; ++i) relative += (i ? "\\" : "") + std::string(40, static_cast<char>('a' + i));
  std::string deep = t.at(relative);
  // Guards the test itself: a short path would pass without needing the long form.
  ASSERT_GT(deep.size(), 400u);
  ASSERT_TRUE(create_folders(deep, 0755).ok());
  Folder folder = open_folder(deep);
  auto file = File::create_at(folder, "f.txt");
  ASSERT_TRUE(file.ok()) << file.error().text();
  ASSERT_TRUE(file->write_all("long", 4).ok());
  ASSERT_TRUE(file->close().ok());
  auto content = read_file(join(deep, "f.txt"));
  ASSERT_TRUE(content.ok()) << content.error().text();
  EXPECT_EQ(*content, "long");
  auto walk = WalkDir::open(deep);
  ASSERT_TRUE(walk.ok());
  WalkEntry e;
  ASSERT_TRUE(walk->next(e));
  EXPECT_EQ(e.name, "f.txt");
  EXPECT_EQ(e.size, 4u);
  Folder top = open_folder(t.path());
  // Removing the first level has to take the eleven folders below it and the file along, so
  // deletion meets the long path too.
  EXPECT_TRUE(remove_tree_at(top, std::string(40, 'a')).ok());
  EXPECT_FALSE(t.exists("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
}

TEST(WindowsPlatformTest, TimesKeepHundredNanoseconds) {
  testing::TempDir t;
  t.write("f.txt", "x");
  Folder folder = open_folder(t.path());
  // A microsecond is 10 ticks, so the final 7 would be lost by a conversion through microseconds;
  // equality below shows that no coarser unit was involved.
  const FileTicks wanted = 132'537'600'001'234'567;  // 2021, with the last 100 ns digit set
  ASSERT_TRUE(set_times_at(folder, "f.txt", wanted, wanted).ok());
  auto meta = symlink_metadata(t.at("f.txt"));
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(meta->modified, wanted);
  // The listing reports the same time as the entry's own metadata.
  auto walk = WalkDir::open(t.path());
  ASSERT_TRUE(walk.ok());
  WalkEntry e;
  ASSERT_TRUE(walk->next(e));
  EXPECT_EQ(e.modified, wanted);
}

TEST(WindowsPlatformTest, ReadOnlyAttribute) {
  testing::TempDir t;
  t.write("ro.txt", "x");
  // The hidden attribute is set as well, so the checks below can tell clearing one bit from
  // replacing the whole word.
  ASSERT_TRUE(
      SetFileAttributesW(win32::long_path(t.at("ro.txt")).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  auto meta = symlink_metadata(t.at("ro.txt"));
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->read_only);
  EXPECT_EQ(with_owner_write(meta->permissions) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(with_owner_write(meta->permissions) & FILE_ATTRIBUTE_HIDDEN, 0u);
  Folder folder = open_folder(t.path());
  // The read-only attribute must stop the deletion; the same call succeeds at the end, once
  // make_writable_at() has cleared it.
  Status removed = remove_file_at(folder, "ro.txt");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().code(), ERROR_ACCESS_DENIED) << removed.error().text();
  ASSERT_TRUE(make_writable_at(folder, "ro.txt").ok());
  auto after = symlink_metadata(t.at("ro.txt"));
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after->read_only);
  EXPECT_NE(after->permissions & FILE_ATTRIBUTE_HIDDEN, 0u);  // the other attributes stay
  EXPECT_TRUE(remove_file_at(folder, "ro.txt").ok());
}

// Another program holding a file open without sharing makes it unreadable
// and undeletable; the error says so in the system's words.
TEST(WindowsPlatformTest, SharingViolation) {
  testing::TempDir t;
  t.write("Assets/locked.bin", "locked");
  t.write("Assets/other.bin", "other");
  // Has to stay in scope until the end of the test: its destructor closes the handle, after which
  // the removal could succeed.
  ExclusiveOpen held(t.at("Assets/locked.bin"));
  ASSERT_TRUE(held.ok());
  auto read = File::open_read(t.at("Assets/locked.bin"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().code(), ERROR_SHARING_VIOLATION);
  // 32 is the value of ERROR_SHARING_VIOLATION. Only the number is matched, because the words
  // before it can depend on the installed language.
  EXPECT_NE(read.error().text().find("(os error 32)"), std::string::npos) << read.error().text();
  Folder top = open_folder(t.path());
  Status removed = remove_tree_at(top, "Assets");
  ASSERT_FALSE(removed.ok());
  // The locked file's error is what the removal reports, even though it goes on to delete the file
  // beside it.
  EXPECT_EQ(removed.error().code(), ERROR_SHARING_VIOLATION) << removed.error().text();
  EXPECT_TRUE(t.exists("Assets/locked.bin"));
  EXPECT_FALSE(t.exists("Assets/other.bin"));  // the rest went
}

// A tiny drive that fills up: the runner maps one as a drive letter.
TEST(WindowsPlatformTest, DiskFull) {
  const char* drive = std::getenv("VELLAMIR_TEST_FULL_DRIVE");
  if (drive == nullptr || *drive == '\0') {
    GTEST_SKIP() << "no small drive to fill: scripts/windows-test.sh maps a 1 MiB tmpfs as T: "
                    "(VELLAMIR_TEST_FULL_DRIVE), which needs root";
  }
  Folder root = open_folder(drive);
  // The process id keeps runs that share the drive apart, as create_at() refuses a name that
  // exists.
  const std::string name = "full-" + std::to_string(GetCurrentProcessId()) + ".bin";
  auto file = File::create_at(root, name);
  ASSERT_TRUE(file.ok()) << file.error().text();
  std::string chunk(256 * 1024, 'x');
  Status written;
  // Sixteen chunks of 256 KiB are 4 MiB, four times a 1 MiB drive, so a write must fail before the
  // loop runs out.
  for (int i = 0; i < 16 && written.ok(); ++i) written = file->write_all(chunk.data(), chunk.size());
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().is_disk_full()) << written.error().text();
  (void)file->close();
  // The drive outlives the test, so the file must go; this also shows that deleting works on a
  // full disk.
  EXPECT_TRUE(remove_file_at(root, name).ok());
}

// Links made on the Linux side look like plain entries to Wine; the final
// path of each opened handle tells. Nothing is followed and a link is
// removed as itself.
TEST(WindowsPlatformTest, LinksAreNeverFollowed) {
  testing::TempDir t;
  // Lies outside the tree that is removed later, so following the link would show as the loss of
  // this file.
  t.write("outside/precious.txt", "precious");
  t.mkdir("tree/real");
  // Making a link can need a right the account lacks. That says nothing about the code under test,
  // so the test is skipped.
  try {
    t.symlink("tree/link", t.at("outside"));
  } catch (const std::exception& e) {
    GTEST_SKIP() << "cannot make a link here: " << e.what();
  }
  // The link is tried in five ways. Both metadata calls succeed and report a link, while the three
  // opens fail with a link error.
  auto meta = symlink_metadata(t.at("tree/link"));
  ASSERT_TRUE(meta.ok()) << meta.error().text();
  EXPECT_TRUE(meta->is_link());
  Folder tree = open_folder(t.at("tree"));
  auto child = tree.child_metadata("link");
  ASSERT_TRUE(child.ok());
  EXPECT_TRUE(child->is_link());
  auto through = tree.open_beneath("link");
  ASSERT_FALSE(through.ok());
  EXPECT_TRUE(through.error().is_link()) << through.error().text();
  auto opened = Folder::open_nofollow(t.at("tree/link"));
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().is_link());
  auto walk = WalkDir::open(t.at("tree"));
  ASSERT_TRUE(walk.ok());
  auto walked = walk->open_child("link");
  ASSERT_FALSE(walked.ok());
  EXPECT_TRUE(walked.error().is_link());
  // The real folder beside the link must still open, or a check that refused everything would
  // pass.
  EXPECT_TRUE(walk->open_child("real").ok());
  // Removing the tree removes the link, never what it leads to.
  Folder top = open_folder(t.path());
  Status removed = remove_tree_at(top, "tree");
  EXPECT_TRUE(removed.ok()) << removed.error().text();
  EXPECT_FALSE(t.exists("tree"));
  EXPECT_EQ(t.read("outside/precious.txt"), "precious");
}

// The steps build on each other: the refused create and rename must leave both files intact, so
// that the content "a" under b.txt later proves the replacement.
TEST(WindowsPlatformTest, CreateAndRenameRules) {
  testing::TempDir t;
  t.write("a.txt", "a");
  t.write("b.txt", "b");
  t.mkdir("dir");
  Folder folder = open_folder(t.path());
  auto again = File::create_at(folder, "a.txt");
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().already_exists()) << again.error().text();
  auto refused = rename_noreplace_at(folder, "a.txt", "b.txt");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().already_exists()) << refused.error().text();
  ASSERT_TRUE(rename_at(folder, "a.txt", "b.txt").ok());  // replaces a file
  EXPECT_EQ(t.read("b.txt"), "a");
  EXPECT_FALSE(rename_at(folder, "b.txt", "dir").ok());  // never a folder
  // A change of letter case only goes through a temporary name.
  ASSERT_TRUE(rename_noreplace_at(folder, "b.txt", ".b.tmp").ok());
  // The old name is gone by now, so the no-replace rename does not collide with b.txt, which
  // differs from B.txt only in case.
  ASSERT_TRUE(rename_noreplace_at(folder, ".b.tmp", "B.txt").ok());
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(folder.list(entries).ok());
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // Sorted so that the listing's order does not matter; the comparison is case-sensitive and tells
  // B.txt from b.txt.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.txt", "dir"}));
}

// A name with an unpaired surrogate is not valid Unicode: it reaches the
// core as text that is not valid UTF-8 and converts back unchanged.
TEST(WindowsPlatformTest, UnpairedSurrogateNames) {
  testing::TempDir t;
  // 0xD800 is a high surrogate, and the "n" after it is neither a hex digit, which would extend
  // the escape, nor a low surrogate to complete the pair.
  std::wstring name = L"bad\xD800name.txt";
  std::wstring path = win32::long_path(t.path()) + L"\\" + name;
  // Created through the system call with the UTF-16 name, so the name reaches the disk without
  // passing through the conversion under test.
  win32::Handle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) GTEST_SKIP() << "this system cannot create a name with an unpaired surrogate (Wine cannot)";
  // The handle shares nothing, so it is closed before anything else needs the file.
  h.reset();
  auto walk = WalkDir::open(t.path());
  ASSERT_TRUE(walk.ok());
  WalkEntry e;
  ASSERT_TRUE(walk->next(e));
  // With MB_ERR_INVALID_CHARS the call returns 0 for text that is not valid UTF-8.
  EXPECT_EQ(
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, e.name.data(), static_cast<int>(e.name.size()), nullptr, 0),
      0);
  EXPECT_EQ(win32::widen(e.name), name);
}

TEST(WindowsPlatformTest, ProcessesAndFolders) {
  // A program that ends with a non-zero code still counts as a successful run; the 3 arrives in
  // `code`.
  auto ran = run_captured("cmd", {"/c", "exit", "3"});
  ASSERT_TRUE(ran.ok()) << ran.error().text();
  EXPECT_EQ(ran->code, 3);
  auto echoed = run_captured("cmd", {"/c", "echo", "hello"});
  ASSERT_TRUE(echoed.ok());
  // Only the first five characters count, because echo ends its output with a line break.
  EXPECT_EQ(echoed->out.substr(0, 5), "hello");
  // A program that cannot be found is an error of the call itself and not an exit code.
  auto missing = run_captured("no-such-program-vellamir", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_not_found()) << missing.error().text();

  AppDataFolder app = app_data_folder("de.corvatek.vellamir");
  ASSERT_TRUE(app.ok()) << app.error;
  EXPECT_TRUE(app.path.ends_with("\\de.corvatek.vellamir")) << app.path;
  // Windows paths ignore case, so the folder names are compared in lower case. The cast to
  // unsigned char keeps tolower() defined for bytes above 127.
  std::string lower = app.path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("\\appdata\\roaming\\"), std::string::npos) << app.path;
}

}  // namespace
}  // namespace vellamir::fs
