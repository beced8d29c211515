/*
 * Reads Minisign public keys and signatures and checks an update against them with libsodium.
 * parse_public_key and parse_signature turn text into fixed-size fields. check_signature_header
 * needs no file: it settles the format, the key, the signed comment and the version. The package
 * is hashed piece by piece with Blake2b512, and check_file_digest compares that hash with the
 * signature. An update has to pass both checks, since the digest check looks at neither key id,
 * format nor version.
 */
#include "update/minisign.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sodium.h>

namespace vellamir::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kVersionField = "version:";

void ensure_sodium() {
  static const bool ready = [] {
    // sodium_init returns 1 when the library was already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) {
      std::fputs("vellamir: fatal: libsodium could not be initialised\n", stderr);
      std::abort();
    }
    return true;
  }();
  (void)ready;
}

// Strict: no character is skipped, so a line break or blank inside the text makes it fail. Empty
// text decodes to no bytes, and callers reject that by size or content.
std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  ensure_sodium();
  // Four characters hold three bytes; the extra 3 cover the rounding. A text of 56 characters gets
  // 45 bytes of room for its 42.
  std::vector<uint8_t> out(text.size() * 3 / 4 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium may stop at a foreign character and still report
  // success. Comparing the end with the text's end catches that.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// Only the carriage return: a trusted comment may end with a blank that is
// part of what was signed.
std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The views point into the given text, which must outlive them. Empty lines at the end are dropped
// but inner ones are kept: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(trim_line_end(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Does no range check: the caller must have made sure that `from` holds offset + N bytes.
template <size_t N>
void copy_into(std::array<uint8_t, N>& to, const std::vector<uint8_t>& from, size_t offset) {
  std::copy(from.begin() + static_cast<ptrdiff_t>(offset), from.begin() + static_cast<ptrdiff_t>(offset + N),
            to.begin());
}

Result<PublicKey, Failure> parse_key_line(std::string_view line) {
  auto bytes = from_base64(line);
  // The 42 bytes are the two letters "Ed", the key id from byte 2 and the 32-byte key from byte
  // 10.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return fail("The update public key is not a Minisign public key.");
  PublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.key, *bytes, 10);
  return key;
}

Failure malformed(const std::string& why) {
  return fail("The update's signature is malformed: " + why + ".", Failure::Kind::kSignature);
}

Result<Signature, Failure> parse_signature_file(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 4) return malformed("expected four lines, found " + std::to_string(lines.size()));
  if (!lines[0].starts_with(kUntrustedPrefix)) return malformed("the first line is not an untrusted comment");
  if (!lines[2].starts_with(kTrustedPrefix)) return malformed("the third line is not a trusted comment");
  auto signature_bytes = from_base64(lines[1]);
  // The 74 bytes are two letters, the key id from byte 2 and the 64-byte signature from byte 10.
  if (!signature_bytes || signature_bytes->size() != 74 || (*signature_bytes)[0] != 'E')
    return malformed("the signature line is not a Minisign signature");
  char algorithm = static_cast<char>((*signature_bytes)[1]);
  // Both letters are parsed. 'd', a signature of the file itself and not of its hash, is turned
  // down later by check_signature_header, which has a clearer message for it.
  if (algorithm != 'D' && algorithm != 'd') return malformed("the signature line names an unknown algorithm");
  auto global_bytes = from_base64(lines[3]);
  if (!global_bytes || global_bytes->size() != 64) return malformed("the trusted comment's signature is not 64 bytes");
  Signature signature;
  signature.prehashed = algorithm == 'D';
  copy_into(signature.key_id, *signature_bytes, 2);
  copy_into(signature.signature, *signature_bytes, 10);
  // Copied, because the lines may point into decoded text that is gone once parse_signature
  // returns. The prefix is left out, as it is not part of what was signed.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(signature.global_signature, *global_bytes, 0);
  return signature;
}

// Every "version:" field of the trusted comment (fields are separated by
// blanks or tabs, as minisign writes them).
std::vector<std::string_view> version_fields(std::string_view comment) {
  std::vector<std::string_view> versions;
  size_t i = 0;
  while (i < comment.size()) {
    while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
    size_t end = i;
    while (end < comment.size() && comment[end] != ' ' && comment[end] != '\t') ++end;
    std::string_view field = comment.substr(i, end - i);
    // The name must begin the field: "timestamp:1\tversion:0.2.0" gives "0.2.0", while
    // "xversion:1" gives nothing. A bare "version:" gives an empty version, which is then compared
    // like any other.
    if (field.starts_with(kVersionField)) versions.push_back(field.substr(kVersionField.size()));
    i = end;
  }
  return versions;
}

// Removes a single letter, so "v0.2.0" and "0.2.0" compare as equal.
std::string_view without_v(std::string_view version) {
  if (version.starts_with('v') || version.starts_with('V')) version.remove_prefix(1);
  return version;
}

}  // namespace

struct Blake2b512::State {
  crypto_generichash_blake2b_state hash;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  ensure_sodium();
  crypto_generichash_blake2b_init(&state_->hash, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
}

// Defined here because a unique_ptr can delete a State only where that type is complete.
Blake2b512::~Blake2b512() = default;

// May be called with pieces of any size; only the order of the bytes affects the digest.
void Blake2b512::update(const void* data, size_t size) {
  crypto_generichash_blake2b_update(&state_->hash, static_cast<const unsigned char*>(data), size);
}

// Call it once, after the last update(): it closes the hash and does not start a new one.
Digest Blake2b512::finish() {
  Digest digest{};
  crypto_generichash_blake2b_final(&state_->hash, digest.data(), digest.size());
  return digest;
}

Result<PublicKey, Failure> parse_public_key(std::string_view text) {
  auto lines = lines_of(trim(text));
  if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix)) return parse_key_line(lines[1]);
  if (lines.size() != 1) return fail("The update public key is not a Minisign public key.");
  // A key line is tried first. The Base64 text of a whole file decodes to bytes that begin with
  // "un" and not "Ed", so it fails here and is unpacked below.
  if (auto key = parse_key_line(lines[0])) return key;
  // The Base64 text of the whole two-line file.
  auto file = from_base64(lines[0]);
  if (!file) return fail("The update public key is not a Minisign public key.");
  auto file_lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (file_lines.size() != 2 || !file_lines[0].starts_with(kUntrustedPrefix))
    return fail("The update public key is not a Minisign public key.");
  return parse_key_line(file_lines[1]);
}

Result<Signature, Failure> parse_signature(std::string_view text) {
  text = trim(text);
  if (text.starts_with(kUntrustedPrefix)) return parse_signature_file(text);
  auto decoded = from_base64(text);
  // Text that does not decode becomes an empty string, which lacks the prefix and is refused by
  // the next test.
  std::string file = decoded ? std::string(decoded->begin(), decoded->end()) : std::string();
  if (!std::string_view(file).starts_with(kUntrustedPrefix))
    return malformed("it is neither a signature file nor its Base64 text");
  return parse_signature_file(file);
}

// Returns nothing when all is well, else the sentence for the first check that fails. The version
// is read only after the comment's signature has been verified, so an altered comment cannot
// decide anything.
std::optional<std::string> check_signature_header(const PublicKey& key, const Signature& signature,
                                                  std::string_view expected_version) {
  ensure_sodium();
  if (!signature.prehashed)
    return "The update's signature uses Minisign's legacy format; only signatures of the file's hash "
           "(minisign's default) are accepted.";
  if (signature.key_id != key.key_id)
    return "The update's signature was made with another key (" + key_id_text(signature.key_id) + ", expected " +
           key_id_text(key.key_id) + ").";
  // The second signature covers the 64 bytes of the first one followed by the comment, which ties
  // the comment to this file's signature.
  std::string signed_part(signature.signature.begin(), signature.signature.end());
  signed_part += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.key.data()) != 0)
    return "The update's signature has a trusted comment that the key did not sign.";
  auto versions = version_fields(signature.trusted_comment);
  if (versions.empty())
    return "The update's signature does not name a version: its trusted comment has no \"version:\" field.";
  // Each version field must match, so a comment with both 0.2.0 and 0.3.0 is refused for either
  // offer. The comparison is of text: "0.2" is not "0.2.0".
  for (auto version : versions) {
    if (without_v(version) != without_v(expected_version))
      return "The update's signature was made for version " + std::string(version) + ", not for the offered " +
             std::string(without_v(expected_version)) + ".";
  }
  return std::nullopt;
}

std::optional<std::string> check_file_digest(const PublicKey& key, const Signature& signature, const Digest& digest) {
  ensure_sodium();
  // The signed message is the digest itself, which is why the file can be hashed while it arrives
  // and need not be held in memory.
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
    return "The update's signature does not match the downloaded file.";
  return std::nullopt;
}

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number in upper-case
  // hex without leading zeros, so one key in sixteen has a 15-digit id.
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Goes from the last byte to the first. The test comes before the decrement, so the unsigned
  // index ends at 0 without wrapping inside the loop.
  for (size_t i = id.size(); i-- > 0;) {
    text.push_back(kHex[id[i] >> 4]);
    text.push_back(kHex[id[i] & 0xf]);
  }
  size_t first = text.find_first_not_of('0');
  // An id with the bytes 34 12 and then zeros gives "1234". All zeros leave no digit to start
  // from, so "0" is returned.
  return first == std::string::npos ? "0" : text.substr(first);
}

}  // namespace vellamir::update
