// Temporary names for any name a target may hold, up to the 255-byte limit.
#include "sync/temp_names.h"

#include <gtest/gtest.h>

namespace vellamir::sync {
namespace {

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

bool valid_utf8_cut(const std::string& s) {
  // No sequence is cut: every lead byte is followed by all its continuations.
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

TEST(TempNamesTest, EveryNameGetsOneThatFits) {
  struct Case {
    const char* what;
    std::string name;
    bool kept_whole;  // "{name}.vellamir-tmp"
  };
  const Case cases[] = {
      {"short", "a.png", true},
      {"the longest kept whole", std::string(242, 'a'), true},
      {"one byte more", std::string(243, 'a'), false},
      {"the longest name", std::string(255, 'a'), false},
      {"two-byte letters", repeat("\xC3\xA9", 127), false},
      {"four-byte letters", repeat("\xF0\x9F\x98\x80", 63), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string copy = copy_temp_name(c.name);
    EXPECT_LE(copy.size(), kMaxNameBytes);
    EXPECT_EQ(copy == c.name + ".vellamir-tmp", c.kept_whole);
    EXPECT_TRUE(copy.size() > 13 && copy.substr(copy.size() - 13) == ".vellamir-tmp");
    EXPECT_TRUE(valid_utf8_cut(copy));
    // The same name always gets the same one, so a leftover is found.
    EXPECT_EQ(copy_temp_name(c.name), copy);
    const std::string rename = case_temp_name(c.name);
    EXPECT_LE(rename.size(), kMaxNameBytes);
    EXPECT_TRUE(valid_utf8_cut(rename));
    EXPECT_EQ(rename.front(), '.');
    EXPECT_NE(rename.find(".vellamir-case-"), std::string::npos);
  }
}

// Long names that differ only after the cut, or only in letter case, must
// not share a temporary name: two workers would write into one file.
TEST(TempNamesTest, LongNamesThatDifferAfterTheCutGetTheirOwn) {
  const std::string stem(240, 'x');
  EXPECT_NE(copy_temp_name(stem + "-one.png"), copy_temp_name(stem + "-two.png"));
  EXPECT_NE(copy_temp_name(stem + "-A.png"), copy_temp_name(stem + "-a.png"));
}

}  // namespace
}  // namespace vellamir::sync
