// Keys of a tree listing: relative paths lower-cased by the full Unicode
// mapping. Most relative paths are ASCII, and the key of an ASCII path is
// the path with A-Z lowered, so a listing stores such keys as the path
// itself and lowers letters on the fly (storing both texts would double a
// large listing's memory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellamir::scan {

struct KeyRef {
  const char* data = nullptr;
  uint32_t size = 0;
  bool fold = false;  // data is ASCII whose A-Z still need lowering

  static KeyRef lowered(std::string_view text) {
    return {text.data(), static_cast<uint32_t>(text.size()), false};
  }
  static KeyRef folded(std::string_view ascii_path) {
    return {ascii_path.data(), static_cast<uint32_t>(ascii_path.size()), true};
  }

  bool empty() const { return size == 0; }
  bool has_parent() const;            // contains "/"
  KeyRef parent() const;              // before the last "/"; empty when none
  KeyRef last_component() const;      // after the last "/"
  KeyRef prefix(uint32_t n) const { return {data, n, fold}; }
  char at(uint32_t i) const {         // the key's byte i
    char c = data[i];
    return (fold && c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  std::string str() const;            // the key text itself
};

// Hash of a key, defined over its components so that a child's hash
// follows from its parent's: key_hash("a/b") == child_key_hash(key_hash("a"), "b").
uint32_t key_hash(KeyRef key);
uint32_t child_key_hash(uint32_t parent_hash, KeyRef name);
inline constexpr uint32_t kRootKeyHash = 0x9E3779B9u;  // the parent hash of top-level names

bool key_equal(KeyRef a, KeyRef b);
// Bytewise order of the key texts: <0, 0, >0.
int key_compare(KeyRef a, KeyRef b);
// Length of the common prefix of the two key texts.
uint32_t key_common_prefix(KeyRef a, KeyRef b);

}  // namespace vellamir::scan
