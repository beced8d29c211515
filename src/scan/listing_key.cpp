/*
 * Hashes, splits and spells out listing keys straight from their stored bytes. Folded keys are
 * lowered a word at a time as they are read, so a folded path and its lower-case text get the same
 * hash and order number. key_hash feeds each component through child_key_hash; parent and
 * last_component return views into the same bytes, which must outlive them.
 */
#include "scan/listing_key.h"

#include <cstring>

#include "base/text.h"

namespace vellamir::scan {

namespace {

using key_detail::fold_word;

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The last n < 8 bytes, zero-extended (a memcpy of a variable length would
// be a library call).
inline uint64_t load_tail(const char* p, uint32_t n) {
  uint64_t w = 0;
  for (uint32_t j = 0; j < n; ++j) w |= static_cast<uint64_t>(static_cast<unsigned char>(p[j])) << (8 * j);
  return w;
}

inline uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return h;
}

uint64_t hash_component(const char* p, uint32_t n, bool fold) {
  uint64_t h = 0x243F6A8885A308D3ULL ^ n;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = load8(p + i);
    if (fold) w = fold_word(w);
    h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
  }
  // With n = 11 the loop took bytes 0 to 7, and this word covers bytes 3 to 10.
  if (i < n) {
    // The last eight bytes when there are that many (the length is in the
    // hash already, so the overlap is harmless).
    uint64_t w = n >= 8 ? load8(p + n - 8) : load_tail(p, n);
    if (fold) w = fold_word(w);
    h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
  }
  return h;
}

}  // namespace

// Equal numbers settle nothing: keys may still differ after the eighth byte, so a full comparison
// must follow.
uint64_t key_order_prefix(KeyRef key) {
  uint64_t w = key.size >= 8 ? load8(key.data) : load_tail(key.data, key.size);
  if (key.fold) w = fold_word(w);
  return __builtin_bswap64(w);  // the first byte becomes the most significant
}

bool KeyRef::has_parent() const { return std::memchr(data, '/', size) != nullptr; }

KeyRef KeyRef::parent() const {
  // For "a/b/c" the scan stops at i = 4 and yields the first three bytes, "a/b".
  for (uint32_t i = size; i > 0; --i)
    if (data[i - 1] == '/') return {data, i - 1, fold};
  return {data, 0, fold};
}

KeyRef KeyRef::last_component() const {
  for (uint32_t i = size; i > 0; --i)
    if (data[i - 1] == '/') return {data + i, size - i, fold};
  return *this;
}

std::string KeyRef::str() const {
  std::string out;
  append_to(out);
  return out;
}

void KeyRef::append_to(std::string& out) const {
  // Only the bytes appended here are lowered; text already in out keeps its case.
  const size_t start = out.size();
  out.append(data, size);
  if (!fold) return;
  text::lower_ascii_in_place(out, start);
}

uint32_t child_key_hash(uint32_t parent_hash, KeyRef name) {
  uint64_t h = hash_component(name.data, name.size, name.fold);
  return static_cast<uint32_t>(mix(h ^ (static_cast<uint64_t>(parent_hash) * 0xC2B2AE3D27D4EB4FULL)));
}

uint32_t key_hash(KeyRef key) {
  uint32_t h = kRootKeyHash;
  uint32_t start = 0;
  // Running to i == key.size closes the last component, which no "/" ends; an empty key hashes as
  // one empty component.
  for (uint32_t i = 0; i <= key.size; ++i) {
    if (i == key.size || key.data[i] == '/') {
      h = child_key_hash(h, KeyRef{key.data + start, i - start, key.fold});
      start = i + 1;
    }
  }
  return h;
}

}  // namespace vellamir::scan
