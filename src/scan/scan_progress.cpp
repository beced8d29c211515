#include "scan/scan_progress.h"

namespace vellamir::scan {

namespace {

constexpr int64_t kIntervalMs = 100;

}  // namespace

ScanProgress::ScanProgress(uint64_t op_id, EventSink events)
    : op_id_(op_id), events_(std::move(events)), clock_start_(std::chrono::steady_clock::now()) {}

void ScanProgress::start() {
  clock_start_ = std::chrono::steady_clock::now();
  last_sent_ms_.store(0);
  send("source", 0);
}

void ScanProgress::notify() {
  // Reading the clock for every entry would cost more than counting it;
  // every 16th call on a thread is still far finer than 100 ms.
  thread_local uint32_t calls = 0;
  if ((++calls & 15) != 0) return;
  auto elapsed = std::chrono::steady_clock::now() - clock_start_;
  int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  int64_t last = last_sent_ms_.load(std::memory_order_relaxed);
  if (now_ms < last + kIntervalMs) return;
  // Only the thread whose swap succeeds sends.
  if (!last_sent_ms_.compare_exchange_strong(last, now_ms, std::memory_order_relaxed)) return;
  if (compare_started_.load(std::memory_order_acquire)) {
    send("compare", compare_entries_.load(std::memory_order_relaxed));
  } else if (source_finished_.load(std::memory_order_acquire)) {
    send("target", target_entries_.load(std::memory_order_relaxed));
  } else {
    send("source", source_entries_.load(std::memory_order_relaxed));
  }
}

void ScanProgress::send_compare() { send("compare", compare_entries_.load()); }

void ScanProgress::send(const char* phase, uint64_t entries) {
  if (!events_) return;
  nlohmann::ordered_json payload;
  payload["opId"] = op_id_;
  payload["phase"] = phase;
  payload["entries"] = entries;
  events_(kScanProgressEvent, payload);
}

}  // namespace vellamir::scan
