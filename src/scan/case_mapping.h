// Unicode case mappings from tables generated out of the Unicode Character
// Database (scripts/gen-case-tables.py), the same on every platform and
// independent of the user's language. Text is UTF-8; invalid sequences are
// replaced by U+FFFD first.
#pragma once

#include <string>
#include <string_view>

namespace vellamir::text {

// The full lower-case mapping of the root locale, with the final-sigma
// rule: a capital sigma that ends a word (a cased letter before it, none
// after it, case-ignorable characters skipped) becomes the final form.
void append_lower_case_unicode(std::string_view text, std::string& out);
// Full case folding (the default, not the Turkic one): "Straße" and
// "STRASSE" fold alike.
std::string fold_case(std::string_view text);
// The simple upper-case mapping of each character, one code point for one:
// what case-insensitive file systems compare names by.
std::string simple_upper_case(std::string_view text);

// Single code points, for tests and for callers that work on code points.
char32_t simple_upper(char32_t c);
// The full lower-case mapping of `c` outside any context (a capital sigma
// maps to the medial form); returns the number of code points written.
int lower_full(char32_t c, char32_t out[3]);
int fold_full(char32_t c, char32_t out[3]);

}  // namespace vellamir::text
