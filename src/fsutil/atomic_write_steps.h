// What the two platforms' atomic writes share (internal to this folder).
#pragma once

#include <string>

#include "fsutil/atomic_write.h"

namespace vellamir::fs {

// The test hook's verdict on `step`: success when no hook is set.
Status fault_at(const WriteFaults& faults, WriteStep step);
// The folder holding `path`, "." for a bare name.
std::string folder_of(const std::string& path);

}  // namespace vellamir::fs
