// Progress of one scan, sent as `scan-progress` events: at most one event
// per 100 ms however many threads count, claimed without a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/event_sink.h"

namespace vellamir::scan {

inline constexpr const char* kScanProgressEvent = "scan-progress";

class ScanProgress {
 public:
  ScanProgress(uint64_t op_id, EventSink events);

  // Starts the clock and sends phase "source" with 0 entries.
  void start();
  // Called after each counted entry, from any thread.
  void notify();
  // Sends phase "compare" with the compare counter, unthrottled.
  void send_compare();

  std::atomic<uint64_t>& source_entries() { return source_entries_; }
  std::atomic<uint64_t>& target_entries() { return target_entries_; }
  std::atomic<uint64_t>& compare_entries() { return compare_entries_; }
  void mark_source_finished() { source_finished_.store(true, std::memory_order_release); }
  void mark_compare_started() { compare_started_.store(true, std::memory_order_release); }

 private:
  void send(const char* phase, uint64_t entries);

  const uint64_t op_id_;
  const EventSink events_;
  std::chrono::steady_clock::time_point clock_start_;
  alignas(64) std::atomic<int64_t> last_sent_ms_{0};
  alignas(64) std::atomic<uint64_t> source_entries_{0};
  alignas(64) std::atomic<uint64_t> target_entries_{0};
  alignas(64) std::atomic<uint64_t> compare_entries_{0};
  std::atomic<bool> source_finished_{false};
  std::atomic<bool> compare_started_{false};
};

}  // namespace vellamir::scan
