// Folders and facts about the running program that the update client
// needs from the system.
#pragma once

#include <string>

#include "fsutil/result.h"

namespace vellamir::fs {

// Creates a new folder "{parent}/{prefix}XXXXXX" that only this user can
// enter (mode 0700), with a random unused suffix, and returns its path.
Result<std::string> make_private_folder(const std::string& parent, const std::string& prefix);

// The folder for temporary files: $TMPDIR when set, else /tmp.
std::string temporary_folder();

// The path of the running executable as the system reports it; a file that
// was replaced or removed since the program started is still named by its
// path (without the system's " (deleted)" mark).
Result<std::string> running_executable();

}  // namespace vellamir::fs
