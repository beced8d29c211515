// Opening one child folder without following it, shared by the POSIX files
// of this folder.
#pragma once

namespace vellamir::fs {

// Opens the child folder `name` of the folder descriptor `parent` without
// following a link. A link or the root of another mount fails with ELOOP,
// anything else that is not a folder with ENOTDIR. Returns the descriptor,
// or -1 with errno set.
int open_folder_nofollow_at(int parent, const char* name);

}  // namespace vellamir::fs
