// The generated case tables: fixed cases on every platform, and on Linux
// the whole code space against ICU, the reference the tables stand in for.
#include "base/case_mapping.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"

#if VELLAMIR_ICU_ORACLE
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#endif

namespace vellamir::text {
namespace {

TEST(CaseMappingTest, FixedCases) {
  struct Case {
    const char* in;
    const char* lower;
    const char* fold;
    const char* upper;
  };
  const std::vector<Case> cases = {
      {"Hero.PNG", "hero.png", "hero.png", "HERO.PNG"},
      {"\xC4\xB0", "i\xCC\x87", "i\xCC\x87", "\xC4\xB0"},  // İ: two code points when lowered
      {"\xC3\x9F", "\xC3\x9F", "ss", "\xC3\x9F"},          // ß folds to ss, has no simple upper
      {"\xE1\xBA\x9E", "\xC3\x9F", "ss", "\xE1\xBA\x9E"},  // ẞ
      {"\xE2\x84\xAA", "k", "k", "\xE2\x84\xAA"},          // KELVIN SIGN
      {"\xC7\x85", "\xC7\x86", "\xC7\x86", "\xC7\x84"},    // ǅ title case
      {"\xCF\x82", "\xCF\x82", "\xCF\x83", "\xCE\xA3"},    // ς folds to σ
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", "\xCF\x83\xCE\xB1\xCF\x83", "\xCE\xA3\xCE\x91\xCE\xA3"},
      {"bad\xFF", "bad\xEF\xBF\xBD", "bad\xEF\xBF\xBD", "BAD\xEF\xBF\xBD"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string lower;
    append_full_lower_case(c.in, lower);
    EXPECT_EQ(lower, c.lower) << c.in;
    EXPECT_EQ(case_fold(c.in), c.fold) << c.in;
    EXPECT_EQ(simple_upper_case(c.in), c.upper) << c.in;
  }
}

// A capital sigma is final when a cased letter precedes it and none
// follows, case-ignorable characters (".", "'", combining marks) skipped.
TEST(CaseMappingTest, FinalSigma) {
  const std::string S = "\xCE\xA3";
  const std::string medial = "\xCF\x83", final_form = "\xCF\x82";
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {S, medial},                                            // alone: nothing cased before it
      {"A" + S, "a" + final_form},                            // ends the text
      {"A" + S + "B", "a" + medial + "b"},                    // inside a word
      {"A" + S + "/b", "a" + final_form + "/b"},              // a separator ends the word
      {"A" + S + ".txt", "a" + medial + ".txt"},              // "." is case-ignorable: the word goes on
      {"A" + S + ".", "a" + final_form + "."},                // nothing cased after the dot
      {"A'" + S, "a'" + final_form},                          // ignorable before it
      {"1" + S, "1" + medial},                                // a digit is not cased
      {"A" + S + "\xCC\x81", "a" + final_form + "\xCC\x81"},  // a combining accent after it
  };
  for (const Case& c : cases) {
    std::string lower;
    append_full_lower_case(c.in, lower);
    EXPECT_EQ(lower, c.out) << c.in;
  }
}

#if VELLAMIR_ICU_ORACLE

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

class IcuOracle {
 public:
  IcuOracle() {
    UErrorCode status = U_ZERO_ERROR;
    map_ = ucasemap_open("", 0, &status);
    EXPECT_TRUE(U_SUCCESS(status));
  }
  ~IcuOracle() { ucasemap_close(map_); }

  std::string lower(const std::string& s) const { return run(ucasemap_utf8ToLower, s); }
  std::string fold(const std::string& s) const { return run(ucasemap_utf8FoldCase, s); }

 private:
  template <typename F>
  std::string run(F f, const std::string& s) const {
    char buffer[64];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = f(map_, buffer, sizeof buffer, s.data(), static_cast<int32_t>(s.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << s;
    return std::string(buffer, static_cast<size_t>(n));
  }
  UCaseMap* map_ = nullptr;
};

// Every code point alone, and in the four contexts that tell whether it is
// cased, case-ignorable or neither for the final-sigma rule. The code space
// goes in slices, one test each, so that each stays short under the
// sanitizers and the slices run side by side.
constexpr char32_t kSlice = 0x11000;

class CaseMappingIcuTest : public ::testing::TestWithParam<char32_t> {};

TEST_P(CaseMappingIcuTest, MatchesIcuOnEveryCodePoint) {
  IcuOracle icu;
  const std::string S = "\xCE\xA3";
  const char32_t first = GetParam();
  const char32_t last = std::min<char32_t>(first + kSlice - 1, 0x10FFFF);
  size_t checked = 0;
  size_t surrogates = 0;
  int reported = 0;
  auto check = [&](const std::string& s) {
    std::string ours;
    append_full_lower_case(s, ours);
    std::string theirs = icu.lower(s);
    if (ours != theirs && reported++ < 20) ADD_FAILURE() << "lower-case differs for " << s;
  };
  for (char32_t c = first; c <= last; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      ++surrogates;
      continue;
    }
    std::string s = utf8(c);
    check(s);
    check("a" + s + S);
    check(s + S);
    check("a" + S + s);
    check("a" + S + s + "a");
    if (case_fold(s) != icu.fold(s) && reported++ < 20)
      ADD_FAILURE() << "folding differs for U+" << std::hex << static_cast<uint32_t>(c);
    if (simple_upper(c) != static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))) && reported++ < 20)
      ADD_FAILURE() << "upper-case differs for U+" << std::hex << static_cast<uint32_t>(c);
    ++checked;
  }
  EXPECT_EQ(checked + surrogates, static_cast<size_t>(last - first + 1));
  EXPECT_EQ(reported, 0);
}

// The slices cover the whole code space, 0 to U+10FFFF.
INSTANTIATE_TEST_SUITE_P(CodeSpace, CaseMappingIcuTest, ::testing::Range<char32_t>(0, 0x110000, kSlice));

#endif

}  // namespace
}  // namespace vellamir::text
