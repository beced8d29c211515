// The most worker threads a scan or a sync runs, whatever it is asked for.
#pragma once

#include <algorithm>

namespace vellamir::scan {

inline constexpr unsigned kMaxWorkerThreads = 32;

// `threads` clamped to 1..kMaxWorkerThreads.
inline unsigned clamp_worker_threads(unsigned threads) { return std::clamp(threads, 1u, kMaxWorkerThreads); }

}  // namespace vellamir::scan
