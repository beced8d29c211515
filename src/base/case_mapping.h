// Unicode case mappings of single code points, from tables generated out
// of the Unicode Character Database (scripts/gen-case-tables.py). The text
// functions built on them are in base/text.h.
#pragma once

#include <string>
#include <string_view>

namespace vellamir::text {

// Single code points, for tests and for callers that work on code points.
char32_t simple_upper(char32_t c);
// The full lower-case mapping of `c` outside any context (a capital sigma
// maps to the medial form); returns the number of code points written.
int lower_full(char32_t c, char32_t out[3]);
int fold_full(char32_t c, char32_t out[3]);

}  // namespace vellamir::text
