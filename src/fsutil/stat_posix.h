// statx-based metadata, shared by the POSIX files of this folder.
#pragma once

#include "fsutil/metadata.h"

namespace vellamir::fs {

// Metadata of `name` relative to the folder descriptor `dir_fd`
// (AT_FDCWD for a plain path). Without `follow`, symbolic links and mount
// roots are reported as links. With `fresh`, a file system that caches
// what its driver said (FUSE, network) asks the driver again.
Result<Metadata> stat_at(int dir_fd, const char* name, bool follow, bool fresh = false);

}  // namespace vellamir::fs
