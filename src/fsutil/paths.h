// Path text helpers. Paths are the platform's native text in UTF-8: "/"
// between components on POSIX; "\" on Windows, where "/" is accepted too
// and the roots are drives ("C:\"), shares ("\\server\share") and their
// long forms ("\\?\C:\", "\\?\UNC\server\share").
#pragma once

#include <string>
#include <string_view>

#include "fsutil/result.h"

namespace vellamir::fs {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The path made absolute against the working directory and normalised
// lexically ("." and ".." resolved, repeated separators folded); the file
// system is not consulted for links.
Result<std::string> absolute(const std::string& path);
// The path with every link resolved; the entry must exist.
Result<std::string> canonical(const std::string& path);
// The path without its last component; "" when there is none. A root ("/",
// a drive, a share) has no parent.
std::string parent(std::string_view path);
// The last component ("" for the root or an empty path).
std::string file_name(std::string_view path);
// a + separator + b, without doubling a separator.
std::string join(std::string_view a, std::string_view b);
bool is_root(std::string_view path);
// The longest file name, in bytes, that the file system holding the
// existing folder `folder` accepts (255 when it cannot be asked).
size_t max_name_length(const std::string& folder);

}  // namespace vellamir::fs
