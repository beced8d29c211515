/*
 * Counts the processors in the process's affinity mask: pinned to 2 of 16, it gets 2.
 */
#include "fsutil/system_info.h"

#include <sched.h>
#include <unistd.h>

namespace vellamir::fs {

unsigned processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

uint32_t process_id() { return static_cast<uint32_t>(::getpid()); }

}  // namespace vellamir::fs
