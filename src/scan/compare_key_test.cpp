// Lower-casing, path keys and folder resolution.
#include "scan/compare_key.h"

#include <random>

#include <gtest/gtest.h>

#include "scan/listing_key.h"
#include "scan/resolve_folder.h"
#include "testing/temp_dir.h"

namespace vellamir::scan {
namespace {

TEST(CompareKeyTest, FullUnicodeLowerCase) {
  // Pairs of input and expected key. Several change length or depend on neighbouring letters,
  // which a mapping of one character to one character would get wrong.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Assets/Textures/Hero.PNG", "assets/textures/hero.png"},
      {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},                  // ÄÖÜ
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                                   // İ: full mapping, two code points
      {"I", "i"},                                                                // root locale: no dotless i
      {"\xE2\x84\xAA", "k"},                                                     // KELVIN SIGN
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},                  // ΣΑΣ: final sigma
      {"\xCE\xA3\xCE\x91\xCE\xA3/x", "\xCF\x83\xCE\xB1\xCF\x82/x"},              // a separator ends the word
      {"\xD0\xA2\xD0\x95\xD0\x9A\xD0\xA1", "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81"},  // ТЕКС
      {"\xC3\x9F", "\xC3\x9F"},                                                  // ß stays
      {"bad\xFF"
       "Name",
       "bad\xEF\xBF\xBDname"},  // invalid UTF-8 becomes U+FFFD
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(lower_case(in), out) << in;
  // There is no long-path prefix to drop here, so only the letters change.
  EXPECT_EQ(compare_key("/Home/User/Game"), "/home/user/game");
}

TEST(CompareKeyTest, PathsCompareByComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
    // Has a direction, unlike `same`: "/p/game/copy" starts with "/p/game", but not the other way
    // round.
    bool a_starts_with_b;
  };
  // "/p/ab" with "/p/a" and "/p2" with "/p" would pass a plain text prefix test; they must fail
  // because whole components differ.
  const std::vector<Case> cases = {
      {"/p/game", "/p/game/", true, true},
      {"/p/game", "/p//game", true, true},
      {"/p/game/copy", "/p/game", false, true},
      {"/p/game", "/p/game/copy", false, false},
      {"/p/ab", "/p/a", false, false},
      {"/p/a", "/p/ab", false, false},
      {"/p2", "/p", false, false},
      {"/", "/", true, true},
      {"/x", "/", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(path_starts_with(c.a, c.b), c.a_starts_with_b) << c.a << " " << c.b;
  }
  EXPECT_FALSE(path_has_parent("/"));
  EXPECT_FALSE(path_has_parent("//"));
  EXPECT_FALSE(path_has_parent(""));
  EXPECT_TRUE(path_has_parent("/backup"));
}

TEST(CompareKeyTest, ResolveFolder) {
  testing::TempDir t;
  t.mkdir("real/inner");
  t.symlink("link", "real");
  // Expected paths are resolved as well, since the temporary folder may itself lie behind a link.
  auto canonical = [&](const std::string& rel) { return resolve_existing_folder(t.at(rel)); };
  EXPECT_EQ(resolve_folder(t.at("real/inner")), canonical("real/inner"));
  // Missing components are appended to the nearest existing ancestor.
  EXPECT_EQ(resolve_folder(t.at("link/new/deeper")), canonical("real") + "/new/deeper");
  // Neither "x" nor "y" exists; the ".." still cancels "x".
  EXPECT_EQ(resolve_folder(t.at("real/./x/../y")), canonical("real") + "/y");
  EXPECT_EQ(resolve_folder(""), "");
  EXPECT_EQ(resolve_folder("/"), "/");
  EXPECT_EQ(resolve_existing_folder(t.at("link")), canonical("real"));
}

// Listing keys stored folded (ASCII paths) and lowered (the rest) must hash,
// compare and order exactly like the lower-cased texts they stand for.
TEST(CompareKeyTest, FoldedAndLoweredKeysAgree) {
  // A fixed seed gives the same pairs on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // ASCII only, as folded keys require. '@', '[', '`' and '{' sit directly beside the letter
  // ranges, where a folding test that is off by one would show.
  const std::string alphabet = "aAbBzZ09./-_~@[`{";
  auto random_path = [&] {
    std::string s;
    // 1 to 40 characters, so paths both shorter and longer than a machine word occur.
    int n = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 4000; ++i) {
    std::string a = random_path(), b = random_path();
    // Every other pair shares a long prefix and differs late (or only in
    // letter case), where the word-wise comparison ends on a partial word.
    if (i % 2 == 1) {
      // Adds up to two characters, and the next line redraws one position. The pair can then
      // differ in length, in one character, in letter case only, or not at all.
      b = a + b.substr(0, rng() % 3);
      if (!b.empty()) b[rng() % b.size()] = alphabet[rng() % alphabet.size()];
    }
    // The reference: plain string comparison of these two gives the expected answers below.
    std::string la = lower_case(a), lb = lower_case(b);
    // Counted on the lowered texts: "Ab/x" and "aB/y" share 3 characters.
    uint32_t common = 0;
    while (common < la.size() && common < lb.size() && la[common] == lb[common]) ++common;
    EXPECT_EQ(key_common_prefix(KeyRef::folded(a), KeyRef::folded(b)), common) << a << " " << b;
    // With one key folded and the other lowered the result may fall short of the true prefix, but
    // must not exceed it.
    EXPECT_LE(stored_common_prefix(KeyRef::folded(a), KeyRef::lowered(lb)), common) << a << " " << b;
    KeyRef fa = KeyRef::folded(a), fb = KeyRef::folded(b);
    KeyRef ka = KeyRef::lowered(la), kb = KeyRef::lowered(lb);
    EXPECT_EQ(fa.str(), la);
    // Equal keys have to hash alike however they are stored, or a hash lookup would miss them.
    EXPECT_EQ(key_hash(fa), key_hash(ka)) << a;
    EXPECT_TRUE(key_equal(fa, ka)) << a;
    EXPECT_EQ(key_order_prefix(fa), key_order_prefix(ka)) << a;
    // Different keys can share an order prefix, so equal prefixes decide nothing; where they
    // differ, they must order the keys as the full texts do.
    if (key_order_prefix(fa) != key_order_prefix(kb)) {
      EXPECT_EQ(key_order_prefix(fa) < key_order_prefix(kb), la < lb) << a << " " << b;
    }
    EXPECT_EQ(key_equal(fa, kb), la == lb) << a << " " << b;
    // key_compare is held to exactly -1, 0 or 1, not just to the sign.
    int expected = la < lb ? -1 : (la == lb ? 0 : 1);
    EXPECT_EQ(key_compare(fa, kb), expected) << a << " " << b;
    // The mixed comparison is checked with the folded key on either side.
    EXPECT_EQ(key_compare(ka, fb), expected) << a << " " << b;
  }
  // The hash of a path can be built from its parent's hash and the last name alone, even when that
  // name is stored folded and the parent lowered.
  EXPECT_EQ(key_hash(KeyRef::lowered("assets/art/a.png")),
            child_key_hash(key_hash(KeyRef::lowered("assets/art")), KeyRef::folded("A.PNG")));
  EXPECT_EQ(KeyRef::lowered("assets/art/a.png").parent().str(), "assets/art");
  // A name at the top level has the empty key as its parent.
  EXPECT_EQ(KeyRef::lowered("assets").parent().str(), "");
  // The part taken from a folded key still reads as lower case: "Art" comes out as "art".
  EXPECT_EQ(KeyRef::folded("Assets/Art").last_component().str(), "art");
}

}  // namespace
}  // namespace vellamir::scan
