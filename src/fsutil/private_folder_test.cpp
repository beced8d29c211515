/*
 * Checks make_private_folder and running_executable against the real file system, with the new
 * folders made below a temporary one.
 */
#include "fsutil/private_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fsutil/paths.h"
#include "testing/temp_dir.h"

namespace vellamir::fs {
namespace {

TEST(PrivateFolder, EachIsNewAndOnlyForItsOwner) {
  testing::TempDir base;
  // The prefix is the same twice, so only the suffix can tell the two folders apart.
  auto first = make_private_folder(base.path(), "update-");
  auto second = make_private_folder(base.path(), "update-");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(parent(*first), base.path());
  EXPECT_TRUE(file_name(*first).starts_with("update-"));
  struct stat info {};
  ASSERT_EQ(::lstat(first->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask keeps the setuid, setgid and sticky bits too, so none of them may be set.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  auto missing = make_private_folder(base.at("no/such/folder"), "x-");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_not_found());
}

TEST(PrivateFolder, TheRunningExecutableIsThisTest) {
  auto self = running_executable();
  ASSERT_TRUE(self) << self.error().text();
  // Must match the name the test program is built under.
  EXPECT_EQ(file_name(*self), "vellamir_fsutil_tests");
  EXPECT_EQ(self->front(), '/');
}

}  // namespace
}  // namespace vellamir::fs
