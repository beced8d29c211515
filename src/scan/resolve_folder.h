// Turning the folder paths the user typed into the paths that are compared
// and walked.
#pragma once

#include <string>

namespace vellamir::scan {

// An absolute path for a folder that may not exist yet: the nearest
// existing ancestor is resolved (links included) and the missing
// components are appended again as typed. When nothing resolves, the
// absolute form; when that fails too, the text as received ("" stays "").
std::string resolve_folder(const std::string& path);

// For a folder that exists: its canonical path; when that fails, its
// absolute form; when that fails too, the text as received.
std::string resolve_existing_folder(const std::string& path);

}  // namespace vellamir::scan
