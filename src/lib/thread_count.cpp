/*
 * Settles how many worker threads to use from a request or, without one, from the processor
 * counter handed in.
 */
#include "lib/thread_count.h"

#include <algorithm>

#include "fsutil/system_info.h"
#include "scan/worker_threads.h"

namespace vellamir {

ProcessorCounter system_processor_counter() {
  return [] { return fs::processor_count(); };
}

unsigned automatic_thread_count(unsigned processors) {
  return processors == 0 ? 4 : std::min(processors, kAutomaticThreadCap);
}

unsigned resolve_thread_count(std::optional<int64_t> requested, const ProcessorCounter& processors) {
  if (!requested) return automatic_thread_count(processors());
  // Both limits are tested in 64 bits before the cast, where -1 would otherwise turn into
  // 4294967295.
  if (*requested < 1) return 1;
  if (*requested > scan::kMaxWorkerThreads) return scan::kMaxWorkerThreads;
  return static_cast<unsigned>(*requested);
}

nlohmann::ordered_json thread_info(const ProcessorCounter& processors) {
  // A counter giving 64 yields logicalCpus 64 and autoThreads 16; one giving 0 yields 4 for both.
  unsigned first = processors();
  unsigned second = processors();
  nlohmann::ordered_json out;
  out["logicalCpus"] = first == 0 ? 4 : first;
  out["autoThreads"] = automatic_thread_count(second);
  out["maxThreads"] = scan::kMaxWorkerThreads;
  return out;
}

}  // namespace vellamir
