// Text helpers: ASCII letter case; Unicode white space, validity and case
// mappings over UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellamir::text {

// The letter lowered when it is an ASCII capital; every other byte as it is
// (so UTF-8 sequences are never changed).
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Lowers the ASCII letters of `s` from `from` on, in place.
inline void lower_ascii_in_place(std::string& s, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) s[i] = ascii_lower(s[i]);
}

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  lower_ascii_in_place(out);
  return out;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Decodes one code point at `pos` and advances it; an invalid sequence
// yields U+FFFD and advances by one byte.
char32_t decode_utf8(std::string_view s, size_t& pos);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view s);

// Equal when ASCII letters are compared without regard to case and every
// other byte exactly.
bool equals_ascii_ignore_case(std::string_view a, std::string_view b);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string to_valid_utf8(std::string_view s);

// The case mappings below come from tables generated out of the Unicode
// Character Database (scripts/gen-case-tables.py, src/base/case_mapping.cpp),
// the same on every platform and independent of the user's language.

// The full Unicode lower-case mapping of every character (root locale),
// with the final-sigma rule: a capital sigma that ends a word (a cased
// letter before it, none after it, case-ignorable characters skipped)
// becomes the final form. Appended to `out`; invalid UTF-8 is replaced by
// U+FFFD first.
void append_full_lower_case(std::string_view valid_utf8, std::string& out);

// Full Unicode case folding (the default mapping, not the Turkic one):
// "Straße" and "STRASSE" fold to the same text. Invalid UTF-8 is replaced
// by U+FFFD first.
std::string case_fold(std::string_view s);

// The simple upper-case mapping of every character, one code point for
// one, as the up-case tables of exFAT and NTFS hold it: "οδος" and "οδοσ"
// (final and medial sigma) both become "ΟΔΟΣ". Invalid UTF-8 is replaced
// by U+FFFD first.
std::string simple_upper_case(std::string_view s);

}  // namespace vellamir::text
