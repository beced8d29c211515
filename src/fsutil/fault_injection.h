// Test-only failures for the file operations of file_ops.h, for the cases a
// real disk cannot be made to produce on demand (a rename that fails once,
// a read error in the middle of a file). Off unless a test installs a hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace vellamir::fs {

enum class FsOp : uint8_t {
  kOpenRead,  // File::open_read, File::open_read_at
  kCreate,    // File::create_at
  kRead,      // each read of a File
  kWrite,     // each write or kernel copy into a File
  kClone,     // sharing blocks with ContentCopier::clone_whole
  kSetPermissions,
  kSetTime,  // File::set_times, set_times_at
  kRename,   // rename_at; the name is the source name
  kRemoveFile,
  kRemoveFolder,
  kMakeFolder,
  kMakeWritable,
};

// Called before each operation with the entry's name (the last component);
// returning a non-zero errno makes the operation fail with that code
// without doing anything.
using FaultHook = std::function<int(FsOp op, std::string_view name)>;

// Installs the hook for the whole process while it lives. One at a time.
class ScopedFaultHook {
 public:
  explicit ScopedFaultHook(FaultHook hook);
  ~ScopedFaultHook();
  ScopedFaultHook(const ScopedFaultHook&) = delete;
  ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;
};

// The injected errno for this operation, or 0. Cheap when no hook is set.
int injected_fault(FsOp op, std::string_view name);

}  // namespace vellamir::fs
