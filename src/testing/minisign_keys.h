// A throw-away Minisign key pair made with Debian's `minisign` program in a
// test's temporary folder, and signatures made with it. No key is ever
// stored in the repository.
#pragma once

#include <string>

#include "testing/temp_dir.h"

namespace vellamir::testing {

class MinisignKeys {
 public:
  // Generates the pair (without a password); aborts the test when the
  // program is missing or fails.
  MinisignKeys();

  // The two-line public-key file, and its Base64 text (how the build
  // stores the key).
  std::string public_key_file() const;
  std::string public_key_base64() const;

  // The signature file's text for `content`, with the given trusted
  // comment; `legacy` signs the content itself instead of its hash.
  std::string sign(const std::string& content, const std::string& trusted_comment, bool legacy = false) const;

 private:
  TempDir folder_;
};

std::string base64(const std::string& bytes);

}  // namespace vellamir::testing
