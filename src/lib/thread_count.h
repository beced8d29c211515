// How many worker threads a scan or sync gets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

namespace vellamir {

// The automatic count never goes above this: more threads than that only
// help on a cold cache, which the user chooses for.
inline constexpr unsigned kAutomaticThreadCap = 16;

// Reports the logical processors; 0 when the system does not say.
using ProcessorCounter = std::function<unsigned()>;
ProcessorCounter system_processor_counter();

// 4 when the system reports 0 processors, otherwise min(n, kAutomaticThreadCap).
unsigned automatic_thread_count(unsigned processors);

// A requested count clamped to 1..scan::kMaxWorkerThreads; nothing asks for
// the automatic count,
// read afresh from `processors` on each call.
unsigned resolve_thread_count(std::optional<int64_t> requested, const ProcessorCounter& processors);

// {"logicalCpus", "autoThreads", "maxThreads"}
nlohmann::ordered_json thread_info(const ProcessorCounter& processors);

}  // namespace vellamir
