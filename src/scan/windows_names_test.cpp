// The names Windows drives cannot hold, and the scan's warnings about them.
#include "scan/windows_names.h"

#include <gtest/gtest.h>

namespace vellamir::scan {
namespace {

TEST(WindowsNamesTest, WhatIsRefusedAndWhy) {
  struct Case {
    std::string name;
    std::optional<NameRefusal> reason;
    std::string words;
  };
  // The accepted rows are near misses: a digit outside 1 to 9, a device name that is only the
  // start or the end of a longer base, and a leading dot. The refused rows also fix which part is
  // reported: the first of several bad characters, and reserved names in the letter case they were
  // given.
  const Case cases[] = {
      {"a.txt", std::nullopt, ""},
      {"a:b.txt", NameRefusal::kCharacter, "the character \":\""},
      {"what?", NameRefusal::kCharacter, "the character \"?\""},
      {"a\\b", NameRefusal::kCharacter, "the character \"\\\""},
      {"pipe|and*star", NameRefusal::kCharacter, "the character \"|\""},
      {"say \"hi\"", NameRefusal::kCharacter, "the character \"\"\""},
      {"<tag>", NameRefusal::kCharacter, "the character \"<\""},
      {"tab\there", NameRefusal::kControlCharacter, "control characters"},
      {"trail.", NameRefusal::kTrailingDot, "a name ending in a dot"},
      {"trail ", NameRefusal::kTrailingSpace, "a name ending in a space"},
      {"aux", NameRefusal::kReservedName, "the reserved name \"aux\""},
      {"CON.txt", NameRefusal::kReservedName, "the reserved name \"CON\""},
      {"Lpt9.log", NameRefusal::kReservedName, "the reserved name \"Lpt9\""},
      {"com0", std::nullopt, ""},
      {"auxiliary.txt", std::nullopt, ""},
      {"my aux.txt", std::nullopt, ""},
      {".hidden", std::nullopt, ""},
      {"\xCE\xBF\xCE\xB4\xCF\x8C\xCF\x82", std::nullopt, ""},  // Greek letters are fine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = windows_name_refusal(c.name);
    // Both must agree on whether there is a refusal before either is read. After this check an
    // empty result means the row expects none, so its words are not compared.
    ASSERT_EQ(refused.has_value(), c.reason.has_value());
    if (!refused) continue;
    EXPECT_EQ(refused->reason, *c.reason);
    EXPECT_EQ(refusal_words(*refused), c.words);
  }
}

TEST(WindowsNamesTest, WarningsNameEachRefusedNameOnceInPathOrder) {
  // The input is deliberately unsorted. "Assets/q?/b:c" has a bad name of its own but lies below
  // "Assets/q?", so three warnings are expected for four bad names. The trailing dot gets "may
  // not" where the characters get "cannot".
  auto warnings = refused_name_warnings(
      {"Assets/z:z.txt", "Assets/ok.txt", "Assets/q?", "Assets/q?/inside.txt", "Assets/q?/b:c", "Assets/trail."},
      "exFAT");
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "The target drive (exFAT) cannot hold the name of Assets/q?: Windows drives refuse the character "
                "\"?\".",
                "The target drive (exFAT) may not hold the name of Assets/trail.: Windows drives refuse a name ending "
                "in a dot.",
                "The target drive (exFAT) cannot hold the name of Assets/z:z.txt: Windows drives refuse the character "
                "\":\".",
            }));
  // A path whose own name is fine gives no warning, so callers get an empty list and not a message
  // saying all is well.
  EXPECT_TRUE(refused_name_warnings({"Assets/a.txt"}, "NTFS").empty());
}

}  // namespace
}  // namespace vellamir::scan
