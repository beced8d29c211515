// Keys of a tree listing: relative paths lower-cased by the full Unicode
// mapping. Most relative paths are ASCII, and the key of an ASCII path is
// the path with A-Z lowered, so a listing stores such keys as the path
// itself and lowers letters on the fly (storing both texts would double a
// large listing's memory).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"

namespace vellamir::scan {

struct KeyRef {
  const char* data = nullptr;
  uint32_t size = 0;
  bool fold = false;  // data is ASCII whose A-Z still need lowering

  static KeyRef lowered(std::string_view text) { return {text.data(), static_cast<uint32_t>(text.size()), false}; }
  static KeyRef folded(std::string_view ascii_path) {
    return {ascii_path.data(), static_cast<uint32_t>(ascii_path.size()), true};
  }

  bool empty() const { return size == 0; }
  bool has_parent() const;        // contains "/"
  KeyRef parent() const;          // before the last "/"; empty when none
  KeyRef last_component() const;  // after the last "/"
  KeyRef prefix(uint32_t n) const { return {data, n, fold}; }
  char at(uint32_t i) const {  // the key's byte i
    return fold ? text::ascii_lower(data[i]) : data[i];
  }
  std::string str() const;  // the key text itself
  void append_to(std::string& out) const;
};

// Hash of a key, defined over its components so that a child's hash
// follows from its parent's: key_hash("a/b") == child_key_hash(key_hash("a"), "b").
uint32_t key_hash(KeyRef key);
uint32_t child_key_hash(uint32_t parent_hash, KeyRef name);
inline constexpr uint32_t kRootKeyHash = 0x9E3779B9u;  // the parent hash of top-level names

namespace key_detail {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;

// Lowers the ASCII letters of eight bytes at once (bytes below 0x80 only,
// which folded keys guarantee).
inline uint64_t fold_word(uint64_t w) {
  uint64_t ge_a = w + kOnes * (0x80 - 'A');
  uint64_t gt_z = w + kOnes * (0x80 - 'Z' - 1);
  uint64_t upper = ge_a & ~gt_z & (kOnes * 0x80);
  return w | (upper >> 2);
}

// Eight bytes from offset i, as the key has them (fold) or as stored.
// Always a whole word: a load of a variable length costs a library call.
inline uint64_t key_word(KeyRef k, uint32_t i, bool fold) {
  uint64_t w;
  std::memcpy(&w, k.data + i, 8);
  return fold && k.fold ? fold_word(w) : w;
}

inline uint32_t first_difference(uint64_t diff) {  // little-endian: the lowest byte comes first
  return static_cast<uint32_t>(__builtin_ctzll(diff) / 8);
}

inline uint32_t common_prefix(KeyRef a, KeyRef b, bool fold) {
  const uint32_t n = a.size < b.size ? a.size : b.size;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t diff = key_word(a, i, fold) ^ key_word(b, i, fold);
    if (diff != 0) return i + first_difference(diff);
  }
  if (i == n) return n;
  if (n >= 8) {
    // The last eight bytes, overlapping some already known to be equal.
    const uint32_t j = n - 8;
    const uint64_t diff = key_word(a, j, fold) ^ key_word(b, j, fold);
    return diff != 0 ? j + first_difference(diff) : n;
  }
  for (; i < n; ++i)
    if ((fold ? a.at(i) : a.data[i]) != (fold ? b.at(i) : b.data[i])) return i;
  return n;
}

}  // namespace key_detail

// Equality, bytewise order (<0, 0, >0) and the length of the common
// prefix of two key texts; inline, as they run for every entry while
// sorting and comparing.
inline uint32_t key_common_prefix(KeyRef a, KeyRef b) { return key_detail::common_prefix(a, b, true); }

// The common prefix of the stored bytes, without lowering letters: never
// longer than key_common_prefix, and cheaper. Keys of one listing share
// their parent's bytes, so for neighbours in key order it is usually the
// same length.
inline uint32_t stored_common_prefix(KeyRef a, KeyRef b) { return key_detail::common_prefix(a, b, false); }

// The key's first eight bytes (zero-padded) as a number: keys whose
// numbers differ are ordered as their numbers are.
uint64_t key_order_prefix(KeyRef key);

inline bool key_equal(KeyRef a, KeyRef b) {
  if (a.size != b.size) return false;
  // Equal bytes are equal keys, lowered or not (a lowered key holds no A-Z).
  if (std::memcmp(a.data, b.data, a.size) == 0) return true;
  if (!a.fold && !b.fold) return false;
  return key_common_prefix(a, b) == a.size;
}

inline int key_compare(KeyRef a, KeyRef b) {
  const uint32_t i = key_common_prefix(a, b);
  if (i < a.size && i < b.size)
    return static_cast<unsigned char>(a.at(i)) < static_cast<unsigned char>(b.at(i)) ? -1 : 1;
  return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
}

}  // namespace vellamir::scan
