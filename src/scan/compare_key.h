// Lower-casing for comparison: the one mapping used for the keys of a tree
// listing and for comparing the source and target folders.
#pragma once

#include <string>
#include <string_view>

namespace vellamir::scan {

// True when every byte is below 0x80.
bool is_ascii(std::string_view text);
// True when the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The full Unicode lower-case mapping of every character (root locale, so
// the result never depends on the user's language; text::
// append_lower_case_unicode); ASCII-only text takes a fast path. Invalid
// UTF-8 is replaced by U+FFFD first.
std::string lower_case(std::string_view text);
void append_lower_case(std::string_view text, std::string& out);

// The comparison form of a resolved folder path: its text with invalid
// parts replaced by U+FFFD, lower-cased; on Windows without the long-path
// prefix ("\\?\C:\x" -> "c:\x", "\\?\UNC\s\x" -> "\\s\x").
std::string compare_key(std::string_view resolved_path);

// Path keys compared component by component: repeated and trailing
// separators make no difference, "/a/b" starts with "/a" but "/ab" does not.
bool same_path(std::string_view a, std::string_view b);
bool path_starts_with(std::string_view path, std::string_view prefix);

// False for "" and for a root ("/"; on Windows a drive or a share).
bool path_has_parent(std::string_view path);

}  // namespace vellamir::scan
