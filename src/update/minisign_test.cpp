/*
 * Checks the Minisign code from both sides: what must be accepted and the exact message for each
 * refusal. The verify() helper runs a public key, a signature text and a package through the
 * parsing, header and hash steps, so one table can describe a whole update by its inputs and its
 * expected text. Signatures come from two MinisignKeys objects shared by the suite, one standing
 * for our key and one for a foreign key. Separate tests cover how key ids are printed and which
 * forms of the public key can be read.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "testing/minisign_keys.h"

namespace vellamir::update {
namespace {

using testing::MinisignKeys;

// Parses and checks a signature as the client does: the header before the
// download, then the file's hash. "ok" or the message.
std::string verify(const std::string& public_key, const std::string& signature_text, const std::string& content,
                   const std::string& offered_version) {
  // Each step returns its own message at once, so the text a case expects also shows which step
  // refused it. A later step runs only if the earlier ones passed.
  auto key = parse_public_key(public_key);
  if (!key) return key.error().message;
  auto signature = parse_signature(signature_text);
  if (!signature) return signature.error().message;
  if (auto refused = check_signature_header(*key, *signature, offered_version)) return *refused;
  Blake2b512 hasher;
  hasher.update(content.data(), content.size());
  if (auto refused = check_file_digest(*key, *signature, hasher.finish())) return *refused;
  return "ok";
}

// The trusted comment line of a signature file replaced by another one,
// its signature lines kept.
std::string with_trusted_comment(const std::string& signature_file, const std::string& comment) {
  // The search starts at the first line's end because "untrusted comment: " itself contains
  // "trusted comment: " two characters in. Searching from the start of the file would edit the
  // wrong line.
  size_t start = signature_file.find("trusted comment: ", signature_file.find('\n'));
  size_t end = signature_file.find('\n', start);
  // The tail starts at the line's own newline, so the signature line after it stays as it was and
  // no longer covers the new comment.
  return signature_file.substr(0, start) + "trusted comment: " + comment + signature_file.substr(end);
}

// The key objects are static, so they are made once before the first test and shared. Tests only
// sign with them and read their public keys, which keeps the tests independent of their order.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new MinisignKeys();
    other_keys_ = new MinisignKeys();
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_keys_;
  }
  static MinisignKeys* keys_;
  static MinisignKeys* other_keys_;
};

MinisignKeys* MinisignTest::keys_ = nullptr;
MinisignKeys* MinisignTest::other_keys_ = nullptr;

TEST_F(MinisignTest, OnlyAnUntouchedPackageSignedForItsVersionByOurKeyPasses) {
  const std::string package = "!<arch>\ndebian-binary   version 0.2.0 of the package" + std::string(5000, 'x');
  std::string changed = package;
  // Flips a single bit in the middle. The length stays the same, so only the hash can reveal the
  // change.
  changed[changed.size() / 2] ^= 0x01;
  const std::string good = keys_->sign(package, "version:0.2.0 file:vellamir_0.2.0_amd64.deb");
  // The foreign key's id comes first and ours second, matching the message's order: the key that
  // signed, then the key that was expected.
  const std::string another_key = "The update's signature was made with another key (" +
                                  key_id_text(parse_public_key(other_keys_->public_key_file())->key_id) +
                                  ", expected " + key_id_text(parse_public_key(keys_->public_key_file())->key_id) +
                                  ").";

  struct Case {
    const char* name;
    std::string signature;
    std::string content;
    std::string offered;
    std::string expected;
  };
  const Case cases[] = {
      {"valid", good, package, "0.2.0", "ok"},
      {"valid, Base64 of the signature file", testing::base64(good), package, "0.2.0", "ok"},
      {"valid, offered with a leading v", good, package, "v0.2.0", "ok"},
      {"valid, Windows line ends",
       [&] {
         // Rebuilds the signature text with "\r\n" for each "\n". The signed trusted comment must
         // be read without the "\r", or its signature would no longer match.
         std::string crlf;
         for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       package, "0.2.0", "ok"},
      {"one changed byte", good, changed, "0.2.0", "The update's signature does not match the downloaded file."},
      {"truncated download", good, package.substr(0, package.size() - 1), "0.2.0",
       "The update's signature does not match the downloaded file."},
      {"another key", other_keys_->sign(package, "version:0.2.0"), package, "0.2.0", another_key},
      {"legacy signature of the whole file", keys_->sign(package, "version:0.2.0", /*legacy=*/true), package, "0.2.0",
       "The update's signature uses Minisign's legacy format; only signatures of the file's hash (minisign's "
       "default) are accepted."},
      {"an older version's signature offered as a newer one", keys_->sign(package, "version:0.1.5"), package, "0.2.0",
       "The update's signature was made for version 0.1.5, not for the offered 0.2.0."},
      {"two versions named", keys_->sign(package, "version:0.2.0\tversion:0.1.5"), package, "0.2.0",
       "The update's signature was made for version 0.1.5, not for the offered 0.2.0."},
      {"no version named", keys_->sign(package, "timestamp:1700000000\tfile:vellamir.deb"), package, "0.2.0",
       "The update's signature does not name a version: its trusted comment has no \"version:\" field."},
      {"trusted comment edited to name the offered version",
       with_trusted_comment(keys_->sign(package, "version:0.1.5"), "version:0.2.0"), package, "0.2.0",
       "The update's signature has a trusted comment that the key did not sign."},
      {"truncated signature", good.substr(0, good.size() / 2), package, "0.2.0",
       "The update's signature is malformed: expected four lines, found 2."},
      {"empty signature", "", package, "0.2.0",
       "The update's signature is malformed: it is neither a signature file nor its Base64 text."},
      {"garbage", "not a signature at all", package, "0.2.0",
       "The update's signature is malformed: it is neither a signature file nor its Base64 text."},
  };
  // Our public key is used for each case, so the "another key" case differs only in who signed.
  // The name is printed on a mismatch, since the table is checked in one loop.
  for (const Case& c : cases) {
    EXPECT_EQ(verify(keys_->public_key_base64(), c.signature, c.content, c.offered), c.expected) << c.name;
  }
}

TEST_F(MinisignTest, KeyIdsReadAsMinisignPrintsThem) {
  auto key = parse_public_key(keys_->public_key_file());
  ASSERT_TRUE(key);
  // The newline after the id makes the match cover the whole printed id, so an id cut short at its
  // end would not be found.
  EXPECT_NE(keys_->public_key_file().find("minisign public key " + key_id_text(key->key_id) + "\n"), std::string::npos);
  // A little-endian number in hex without leading zeros, as minisign prints it.
  const struct {
    // The bytes are stored lowest first. EF CD AB 89 67 45 23 01 is the number 0x0123456789ABCDEF,
    // printed as 15 digits because the leading zero is dropped; an id of zero still prints one
    // "0".
    KeyId id;
    const char* text;
  } cases[] = {
      {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, "123456789ABCDEF"},
      {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0}, "F000000000000001"},
      {{0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "2A"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_id_text(c.id), c.text);
}

TEST_F(MinisignTest, PublicKeyIsReadInEachFormItIsWrittenIn) {
  std::string file = keys_->public_key_file();
  // Takes the second line of the key file, first by cutting off the comment line and then by
  // dropping the newline and what follows.
  std::string key_line = file.substr(file.find('\n') + 1);
  key_line = key_line.substr(0, key_line.find('\n'));
  auto from_base64 = parse_public_key(keys_->public_key_base64());
  ASSERT_TRUE(from_base64);
  // The last form has a space before the Base64 text and a newline after it, so surrounding white
  // space must not matter.
  for (const std::string& form : {file, key_line, " " + keys_->public_key_base64() + "\n"}) {
    auto key = parse_public_key(form);
    ASSERT_TRUE(key) << form;
    EXPECT_EQ(key->key, from_base64->key);
    EXPECT_EQ(key->key_id, from_base64->key_id);
  }
  // The whole file in Base64 (its comment's key id has 15 or 16 digits).
  EXPECT_EQ(keys_->public_key_base64().size(), (file.size() + 2) / 3 * 4);
  // The refused forms are empty text, text too short for a key, a key line without its first
  // character (55 characters left of the 56 that encode 42 bytes), valid Base64 around a line that
  // is no key, and a file with an extra line.
  const std::string refused[] = {"", "RWQ", key_line.substr(1), testing::base64("untrusted comment: x\nnot a key\n"),
                                 "untrusted comment: x\n" + key_line + "\nextra"};
  for (const std::string& bad : refused) {
    auto key = parse_public_key(bad);
    // Stops here if a bad form is accepted, because there would be no error to read on the next
    // line.
    ASSERT_FALSE(key) << bad;
    EXPECT_EQ(key.error().message, "The update public key is not a Minisign public key.");
  }
}

}  // namespace
}  // namespace vellamir::update
