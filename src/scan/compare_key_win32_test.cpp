// Compare keys of Windows paths: the long forms name the same folders, and
// drives and shares have no parent.
#include <gtest/gtest.h>

#include "scan/compare_key.h"

namespace vellamir::scan {
namespace {

TEST(WindowsCompareKeyTest, LongFormsRootsAndComponents) {
  EXPECT_EQ(compare_key("\\\\?\\C:\\Projects\\GAME"), "c:\\projects\\game");
  // The UNC long form keeps its two leading backslashes: the prefix and the word UNC give way to
  // them, so the key equals that of the plain share path.
  EXPECT_EQ(compare_key("\\\\?\\UNC\\Server\\Share\\X"), "\\\\server\\share\\x");
  // The bytes C3 84 are UTF-8 for Ä and C3 A4 for ä, so lower-casing must reach beyond ASCII.
  EXPECT_EQ(compare_key("C:\\\xC3\x84rger"), "c:\\\xC3\xA4rger");
  struct Case {
    const char* path;
    bool has_parent;
  };
  for (const Case& c : std::initializer_list<Case>{{"c:\\", false},
                                                   {"\\\\?\\D:\\", false},
                                                   {"d:\\backup", true},
                                                   {"\\\\server\\share", false},
                                                   {"\\\\server\\share\\backup", true},
                                                   {"", false}}) {
    // Streaming the path makes a failure name the table row that caused it.
    EXPECT_EQ(path_has_parent(c.path), c.has_parent) << c.path;
  }
  EXPECT_TRUE(same_path("c:\\projects\\game", "c:\\projects\\game\\"));
  EXPECT_TRUE(same_path("c:\\projects\\game", "c:/projects/game"));
  EXPECT_TRUE(path_starts_with("c:\\p\\copy", "c:\\p"));
  // A prefix must end at a component boundary: c:\p2 begins with the characters of c:\p but is its
  // sibling.
  EXPECT_FALSE(path_starts_with("c:\\p2", "c:\\p"));
  EXPECT_FALSE(path_starts_with("d:\\p\\x", "c:\\p"));
}

}  // namespace
}  // namespace vellamir::scan
