/*
 * Checks parsing, printing and ordering of versions through the public functions, with one table
 * of single inputs and one ascending list.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace vellamir::update {
namespace {

TEST(Version, ParsesWhatReleasesAreNamedAndRefusesTheRest) {
  // Pairs each input with the text it should print as; nullptr means the input must be refused.
  const std::pair<const char*, const char*> cases[] = {
      {"0.1.0", "0.1.0"},
      {"v2.10.3", "2.10.3"},
      {"V1.0.0", "1.0.0"},
      {"1.0.0-rc.1", "1.0.0-rc.1"},
      {"1.0.0-alpha-2.x+build.7", "1.0.0-alpha-2.x+build.7"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"", nullptr},
      {"1.0", nullptr},
      {"1.0.0.0", nullptr},
      {"01.0.0", nullptr},
      {"1.0.0-01", nullptr},
      {"1.0.0-", nullptr},
      {"1.0.0-a..b", nullptr},
      {"1.0.0+", nullptr},
      {" 1.0.0", nullptr},
      {"1.0.0 ", nullptr},
      {"1.-1.0", nullptr},
      {"18446744073709551616.0.0", nullptr},
      {"vv1.0.0", nullptr},
      {"1.0.0-ä", nullptr},
  };
  for (auto [text, expected] : cases) {
    auto version = parse_version(text);
    if (expected == nullptr) {
      EXPECT_FALSE(version) << text;
    } else {
      // Ends the test on failure, so the line below never dereferences an empty optional.
      ASSERT_TRUE(version) << text;
      EXPECT_EQ(version->text(), expected);
    }
  }
}

// Compares neighbours in both directions. Pairs such as 0.2.0 and 0.10.0, or beta.2 and beta.11,
// would fail if numbers were compared as text.
TEST(Version, OrdersAsSemanticVersioningSays) {
  // Each is lower than the next.
  const char* ascending[] = {
      "0.1.0",      "0.1.1",        "0.2.0",         "0.10.0",     "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",       "2.0.0",         "10.0.0"};
  // Adding one to i, rather than subtracting from the size, keeps the neighbour at i + 1 inside
  // the array.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto low = parse_version(ascending[i]);
    auto high = parse_version(ascending[i + 1]);
    ASSERT_TRUE(low && high);
    EXPECT_LT(*low, *high) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*high, *low);
  }
  // Differing build parts and a leading "v" must not affect equality.
  EXPECT_EQ(*parse_version("1.0.0+a"), *parse_version("v1.0.0+b"));
}

}  // namespace
}  // namespace vellamir::update
