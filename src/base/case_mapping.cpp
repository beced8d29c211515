/*
 * Maps text to lower, folded or upper case by looking up each code point in two-stage tables of
 * packed entries. An entry gives either a signed distance to the mapped code point or an index
 * into a table of longer expansions, plus flags that the final-sigma rule reads. The text
 * functions repair invalid UTF-8 before they decode, because the decoding steps, above all the
 * backward one, rely on valid input.
 */
#include "base/case_mapping.h"

#include <cstdint>

#include "base/text.h"

namespace vellamir::text {

namespace {

#include "base/case_tables.inc"

// The low 22 bits hold the delta or, with the expansion bit set, an index into kExpansions. The
// flags sit above them, so this mask drops them.
constexpr uint32_t kDeltaMask = (1u << 22) - 1;
constexpr uint32_t kExpansionBit = 1u << 22;
constexpr uint32_t kCasedBit = 1u << 23;
constexpr uint32_t kIgnorableBit = 1u << 24;

template <size_t N>
uint32_t entry(const uint16_t (&index)[N], const uint32_t (*blocks)[kCaseBlockSize], char32_t c) {
  // Past the end of the table the entry is 0, with no delta and no flags: the code point maps to
  // itself and counts as uncased.
  if (c >= N * kCaseBlockSize) return 0;
  return blocks[index[c / kCaseBlockSize]][c % kCaseBlockSize];
}

uint32_t lower_entry(char32_t c) { return entry(kLowerIndex, kLowerBlocks, c); }
uint32_t fold_entry(char32_t c) { return entry(kFoldIndex, kFoldBlocks, c); }
uint32_t upper_entry(char32_t c) { return entry(kUpperIndex, kUpperBlocks, c); }

int apply(uint32_t e, char32_t c, char32_t out[3]) {
  if (e & kExpansionBit) {
    const CaseExpansion& x = kExpansions[e & kDeltaMask];
    for (int i = 0; i < x.length; ++i) out[i] = x.code_points[i];
    return x.length;
  }
  // A negative delta is stored modulo 2^22. From U+212A to "k" (U+006B) it is -8383, kept as
  // 4185921; the two shifts by 10 bring the sign back.
  uint32_t delta = e & kDeltaMask;
  // Sign-extend the 22-bit delta.
  int32_t d = static_cast<int32_t>(delta << 10) >> 10;
  out[0] = static_cast<char32_t>(static_cast<int32_t>(c) + d);
  return 1;
}

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point that ends just before `end` in valid UTF-8.
char32_t decode_before(std::string_view s, size_t& end) {
  // `end` must be above 0, or this wraps around; cased_before checks that before each call.
  size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t pos = start;
  char32_t c = decode_utf8(s, pos);
  end = start;
  return c;
}

// Skipping case-ignorable characters (which wins for a character that is
// both), whether the nearest other character is cased.
bool cased_before(std::string_view s, size_t pos) {
  while (pos > 0) {
    uint32_t e = lower_entry(decode_before(s, pos));
    if (e & kIgnorableBit) continue;
    return (e & kCasedBit) != 0;
  }
  return false;
}

bool cased_after(std::string_view s, size_t pos) {
  while (pos < s.size()) {
    uint32_t e = lower_entry(decode_utf8(s, pos));
    if (e & kIgnorableBit) continue;
    return (e & kCasedBit) != 0;
  }
  return false;
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

template <typename Map>
std::string map_each(std::string_view text, Map map) {
  // `text` is pointed at this copy, which therefore has to outlive the loop.
  std::string valid = to_valid_utf8(text);
  text = valid;
  std::string out;
  out.reserve(text.size());
  char32_t buffer[3];
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = decode_utf8(text, pos);
    int n = map(c, buffer);
    for (int i = 0; i < n; ++i) append_utf8(buffer[i], out);
  }
  return out;
}

}  // namespace

char32_t simple_upper(char32_t c) {
  char32_t out[3];
  apply(upper_entry(c), c, out);
  return out[0];
}

int lower_full(char32_t c, char32_t out[3]) { return apply(lower_entry(c), c, out); }
int fold_full(char32_t c, char32_t out[3]) { return apply(fold_entry(c), c, out); }

void append_full_lower_case(std::string_view text, std::string& out) {
  std::string valid = to_valid_utf8(text);
  std::string_view s = valid;
  char32_t buffer[3];
  for (size_t pos = 0; pos < s.size();) {
    size_t start = pos;
    char32_t c = decode_utf8(s, pos);
    // The context comes from the source text, not from `out`: `start` lies before the sigma and
    // `pos` after it. In "AΣ.txt" the dot is skipped and "t" is cased, so the sigma takes the
    // medial form.
    if (c == 0x03A3 && cased_before(s, start) && !cased_after(s, pos)) {
      append_utf8(0x03C2, out);
      continue;
    }
    int n = apply(lower_entry(c), c, buffer);
    for (int i = 0; i < n; ++i) append_utf8(buffer[i], out);
  }
}

std::string case_fold(std::string_view text) {
  std::string out;
  // For pure ASCII, folding equals lower-casing, so neither the repair nor the tables are needed.
  if (is_ascii(text)) {
    out.assign(text);
    lower_ascii_in_place(out);
    return out;
  }
  return map_each(text, fold_full);
}

std::string simple_upper_case(std::string_view text) {
  return map_each(text, [](char32_t c, char32_t out[3]) {
    out[0] = simple_upper(c);
    return 1;
  });
}

}  // namespace vellamir::text
