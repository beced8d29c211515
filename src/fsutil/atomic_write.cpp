/*
 * Holds the platform-neutral helpers of the atomic write: step names for messages, the fault
 * hook's verdict turned into a Status, and the folder in which the temporary file goes.
 */
#include "fsutil/atomic_write.h"

#include "fsutil/atomic_write_steps.h"
#include "fsutil/paths.h"

namespace vellamir::fs {

const char* write_step_name(WriteStep step) {
  switch (step) {
    case WriteStep::kCreateTemp:
      return "create temporary file";
    case WriteStep::kWriteContent:
      return "write content";
    case WriteStep::kSyncFile:
      return "flush file";
    case WriteStep::kCloseFile:
      return "close file";
    case WriteStep::kRename:
      return "rename over target";
    case WriteStep::kSyncFolder:
      return "flush folder";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

Status fault_at(const WriteFaults& faults, WriteStep step) {
  // Calling an empty std::function would throw, so no hook means success.
  if (!faults) return {};
  std::optional<OsError> error = faults(step);
  return error ? Status(*error) : Status();
}

std::string folder_of(const std::string& path) {
  std::string folder = parent(path);
  return folder.empty() ? "." : folder;
}

}  // namespace vellamir::fs
