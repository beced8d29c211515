// Test-only failures for the file operations of file_ops.h, for the cases a
// real disk cannot be made to produce on demand (a rename that fails once,
// a read error in the middle of a file). Off unless a test installs a hook.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "fsutil/os_error.h"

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
  kFlush,  // flush_file_system; the name is the folder's last component
};

// An error to fail an operation with (OsError::of(kind) for a kind), or
// nothing to let it run.
using Fault = std::optional<OsError>;

// Called before each operation with the entry's name (the last component);
// returning an error makes the operation fail with it without doing
// anything. A hook that takes its time before returning nothing stands in
// for a slow drive.
using FaultHook = std::function<Fault(FsOp op, std::string_view name)>;

// Installs the hook for the whole process while it lives. One at a time.
class ScopedFaultHook {
 public:
  explicit ScopedFaultHook(FaultHook hook);
  ~ScopedFaultHook();
  ScopedFaultHook(const ScopedFaultHook&) = delete;
  ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;
};

// The injected error for this operation, or nothing. Cheap when no hook is
// set.
Fault injected_fault(FsOp op, std::string_view name);

}  // namespace vellamir::fs
