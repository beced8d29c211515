/*
 * Feeds JSON texts to parse_release_answer() and checks the Release or the message that comes
 * back. One test reads a full answer and one with only the needed fields; the other runs a table
 * of bad answers, each paired with the reason its message must give. No server or network is
 * involved.
 */
#include "update/release_answer.h"

#include <gtest/gtest.h>

namespace vellamir::update {
namespace {

TEST(ReleaseAnswer, ReadsTheFieldsOfAnUpdate) {
  // In this raw string "\r\n" is a JSON escape that the parser must decode, while the real line
  // breaks between the fields are plain JSON white space. The unknown "future" object must not
  // cause a refusal.
  auto release = parse_release_answer(R"({"version": "v0.2.0", "notes": "Faster scans.\r\nFixes.", "date":
      "2025-03-01T12:00:00Z", "url": "https://u.example/vellamir_0.2.0_amd64.deb", "size": 14839220,
      "signature": "c2ln", "future": {"ignored": true}})");
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->version, "v0.2.0");
  // The number drops the leading "v" that the version text above keeps.
  EXPECT_EQ(release->number.text(), "0.2.0");
  EXPECT_EQ(release->notes, "Faster scans.\r\nFixes.");
  EXPECT_EQ(release->date, "2025-03-01T12:00:00Z");
  EXPECT_EQ(release->url, "https://u.example/vellamir_0.2.0_amd64.deb");
  EXPECT_EQ(release->size, 14839220u);
  EXPECT_EQ(release->signature, "c2ln");

  // Here "notes" is null and "date" is missing; both must end as an empty optional. The size of 1
  // is the smallest one allowed.
  auto bare =
      parse_release_answer(R"({"version": "1.0.0", "notes": null, "url": "https://u/x", "size": 1, "signature": "s"})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->notes);
  EXPECT_FALSE(bare->date);
}

TEST(ReleaseAnswer, RefusesWhatIsNotAValidAnswer) {
  // The fields after the version, without braces, so a case can put its own version, notes or date
  // in front. Leaving out the closing brace gives the case of an answer cut short.
  const std::string base = R"("url": "https://u/x", "size": 10, "signature": "s")";
  // Each object in the table has one fault, so its message does not depend on the order in which
  // fields are checked. The size 4294967297 is one byte over 4 GiB.
  const std::pair<std::string, std::string> cases[] = {
      {"", "the answer is not JSON"},
      {"<html>502 Bad Gateway</html>", "the answer is not JSON"},
      {R"({"version": "1.0.0", )" + base, "the answer is not JSON"},
      {"[]", "the answer is not a JSON object"},
      {"null", "the answer is not a JSON object"},
      {"{" + base + "}", "the answer has no \"version\""},
      {R"({"version": 2, )" + base + "}", "\"version\" must be non-empty text"},
      {R"({"version": "latest", )" + base + "}", "\"latest\" is not a version number"},
      {R"({"version": "1.0.0", "notes": 5, )" + base + "}", "\"notes\" must be text or null"},
      {R"({"version": "1.0.0", "date": false, )" + base + "}", "\"date\" must be text or null"},
      {R"({"version": "1.0.0", "size": 10, "signature": "s"})", "the answer has no \"url\""},
      {R"({"version": "1.0.0", "url": "", "size": 10, "signature": "s"})", "\"url\" must be non-empty text"},
      {R"({"version": "1.0.0", "url": "https://u/x", "signature": "s"})", "the answer has no \"size\""},
      {R"({"version": "1.0.0", "url": "https://u/x", "size": 0, "signature": "s"})",
       "\"size\" must be the package's size in bytes, from 1 to 4 GiB"},
      {R"({"version": "1.0.0", "url": "https://u/x", "size": -5, "signature": "s"})",
       "\"size\" must be the package's size in bytes, from 1 to 4 GiB"},
      {R"({"version": "1.0.0", "url": "https://u/x", "size": 10.5, "signature": "s"})",
       "\"size\" must be the package's size in bytes, from 1 to 4 GiB"},
      {R"({"version": "1.0.0", "url": "https://u/x", "size": "10", "signature": "s"})",
       "\"size\" must be the package's size in bytes, from 1 to 4 GiB"},
      {R"({"version": "1.0.0", "url": "https://u/x", "size": 4294967297, "signature": "s"})",
       "\"size\" must be the package's size in bytes, from 1 to 4 GiB"},
      {R"({"version": "1.0.0", "url": "https://u/x", "size": 10})", "the answer has no Minisign text for the package"},
      {R"({"version": "1.0.0", "url": "https://u/x", "size": 10, "signature": null})",
       "the answer has no Minisign text for the package"},
  };
  for (const auto& [body, why] : cases) {
    auto release = parse_release_answer(body);
    // Ends the test if a bad body is accepted, since the next line needs an error to read.
    ASSERT_FALSE(release) << body;
    EXPECT_EQ(release.error().message, "Could not fetch a valid release JSON: " + why + ".") << body;
  }
}

}  // namespace
}  // namespace vellamir::update
