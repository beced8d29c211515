// The case mappings the scan relies on, whatever implements them.
#include "base/text.h"

#include <gtest/gtest.h>

namespace vellamir::text {
namespace {

// Every row goes through both mappings, which part where lengths change: sharp s folds to two
// letters, but a one-for-one upper-casing leaves it alone.
TEST(UnicodeTest, CaseFoldingAndSimpleUpperCase) {
  struct Case {
    const char* what;
    std::string text, folded, upper;
  };
  // Literals are split after an escape when a hex digit follows, as in the sharp s row: otherwise
  // the "e" would be read as part of the escape.
  const Case cases[] = {
      {"ASCII", "Assets/Readme.TXT", "assets/readme.txt", "ASSETS/README.TXT"},
      {"final and medial sigma", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83",
       "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"},
      {"sharp s folds to two letters, upper-cases to itself",
       "Stra\xC3\x9F"
       "e",
       "strasse",
       "STRA\xC3\x9F"
       "E"},
      {"long s", "\xC5\xBF", "s", "S"},
      {"dotless i upper-cases to I, folds to itself", "\xC4\xB1", "\xC4\xB1", "I"},
      {"Kelvin sign", "\xE2\x84\xAA", "k", "\xE2\x84\xAA"},
      {"invalid UTF-8 becomes U+FFFD", "a\xFFz", "a\xEF\xBF\xBDz", "A\xEF\xBF\xBDZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(case_fold(c.text), c.folded);
    EXPECT_EQ(simple_upper_case(c.text), c.upper);
  }
}

}  // namespace
}  // namespace vellamir::text
