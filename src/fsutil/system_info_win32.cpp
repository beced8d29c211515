/*
 * Reports the processor count from GetSystemInfo, which covers the current processor group.
 */
#include "fsutil/system_info.h"

#include <windows.h>

namespace vellamir::fs {

unsigned processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

uint32_t process_id() { return GetCurrentProcessId(); }

}  // namespace vellamir::fs
