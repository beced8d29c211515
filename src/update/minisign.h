// Minisign signatures, checked with libsodium.
//
// A public key is "Ed" + an 8-byte key id + a 32-byte Ed25519 key. A
// signature file has four lines: an untrusted comment, "ED" (or the legacy
// "Ed") + key id + a 64-byte signature of the file, "trusted comment: ..."
// and a 64-byte signature of (file signature + trusted comment). "ED" signs
// the BLAKE2b-512 hash of the file, which lets a download be hashed as it
// arrives; legacy signatures over the whole file are refused.
//
// Updates name their version in the trusted comment ("version:0.2.0"), so
// an old signed package cannot be offered as a newer one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/failure.h"

namespace vellamir::update {

using KeyId = std::array<uint8_t, 8>;
using Digest = std::array<uint8_t, 64>;

struct PublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // without "trusted comment: "
  std::array<uint8_t, 64> global_signature{};
};

// Accepts the Base64 text of the two-line public-key file (how the build
// stores it), the file's text itself, or its key line alone.
Result<PublicKey, Failure> parse_public_key(std::string_view text);

// Accepts the signature file's text or its Base64 text. Refuses malformed
// text; a legacy signature parses (prehashed false) and is refused by
// check_signature_header().
Result<Signature, Failure> parse_signature(std::string_view text);

// Everything that does not need the file: the signature is prehashed, made
// by `key`, its trusted comment is signed by `key` and names
// `expected_version` in a "version:" field. Nothing, or the message.
std::optional<std::string> check_signature_header(const PublicKey& key, const Signature& signature,
                                                  std::string_view expected_version);

// The file's signature over its BLAKE2b-512 hash. Nothing, or the message.
std::optional<std::string> check_file_digest(const PublicKey& key, const Signature& signature, const Digest& digest);

// The key id as minisign prints it ("34365DE61055BC3D").
std::string key_id_text(const KeyId& id);

// BLAKE2b-512 over data fed in pieces.
class Blake2b512 {
 public:
  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;

  void update(const void* data, size_t size);
  Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vellamir::update
