#include "fsutil/atomic_write.h"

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
  return "?";
}

}  // namespace vellamir::fs
