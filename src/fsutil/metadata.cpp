/*
 * Converts between Unix time and 100 ns ticks, dropping whatever is finer than a tick.
 */
#include "fsutil/metadata.h"

namespace vellamir::fs {

FileTicks ticks_from_unix(int64_t seconds, uint32_t nanoseconds) {
  return seconds * kTicksPerSecond + kUnixEpochInTicks + nanoseconds / 100;
}

void unix_from_ticks(FileTicks ticks, int64_t& seconds, uint32_t& nanoseconds) {
  int64_t since_unix = ticks - kUnixEpochInTicks;
  seconds = since_unix / kTicksPerSecond;
  int64_t rest = since_unix % kTicksPerSecond;
  // One tick before 1970 leaves a rest of -1 and 0 seconds; the adjustment makes it second -1 with
  // 999,999,900 ns.
  if (rest < 0) {  // floor division for times before 1970
    rest += kTicksPerSecond;
    seconds -= 1;
  }
  nanoseconds = static_cast<uint32_t>(rest * 100);
}

}  // namespace vellamir::fs
