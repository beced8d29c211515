// The progress reporter of a sync: a thread of its own that samples the
// run's counters every 100 ms, estimates speed and time left, and sends a
// `sync-progress` event each time, plus one final event when stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/event_sink.h"
#include "sync/sync_progress.h"

namespace vellamir::sync {

using SteadyTime = std::chrono::steady_clock::time_point;
// Where the reporter reads the time; tests pass a clock they move by hand.
using SteadyClockFn = std::function<SteadyTime()>;

// One reading of the run's shared state.
struct ProgressCounters {
  uint8_t phase = kPhaseDeleting;
  uint64_t done_bytes = 0;
  uint64_t done_files = 0;
  uint64_t errors = 0;
  uint64_t delete_done = 0;
  // What the run added to its totals on the way (a move that fell back to
  // a copy and a deletion).
  uint64_t added_bytes = 0;
  uint64_t added_delete = 0;
  std::optional<std::string> current_file;
};

// What the plan gives the run at its start.
struct ProgressTotals {
  uint64_t op_id = 0;
  uint64_t total_bytes = 0;
  uint64_t total_files = 0;
  uint64_t delete_total = 0;
  int32_t threads = 1;
};

// The reporter's arithmetic, one call per tick, with no thread and no clock
// of its own. Rates are exponentially smoothed with a 3-second time
// constant; the rate behind the estimate never drops below half the average
// since copying began, so a stall does not blow the estimate up at once.
class ProgressEstimator {
 public:
  ProgressEstimator(ProgressTotals totals, SteadyTime run_start);

  // `now` is when `counters` were read; `clock_after` is a fresh reading
  // taken for elapsedMs. The final tick reports "finalizing" and an
  // estimate of 0.
  SyncProgress tick(SteadyTime now, const ProgressCounters& counters, bool final, SteadyTime clock_after);

 private:
  struct Sample {
    SteadyTime time;
    uint64_t bytes;
    double cost;
  };

  ProgressTotals totals_;
  SteadyTime run_start_;
  double byte_rate_ = 0, byte_weight_ = 0;
  double cost_rate_ = 0, cost_weight_ = 0;
  std::optional<Sample> previous_;
  std::optional<Sample> copy_start_;
};

// Emits until stop(), then one final event; stop() waits for the thread.
class ProgressReporter {
 public:
  using Sampler = std::function<ProgressCounters()>;

  ProgressReporter(EventSink events, ProgressTotals totals, SteadyTime run_start, Sampler sample,
                   SteadyClockFn clock = &std::chrono::steady_clock::now,
                   std::chrono::milliseconds period = std::chrono::milliseconds(100));
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // Starts the thread; a thread that cannot start ends the process.
  void start();
  // Wakes the reporter at once; returns after its final event was sent.
  void stop();

 private:
  void run();

  EventSink events_;
  ProgressEstimator estimator_;
  Sampler sample_;
  SteadyClockFn clock_;
  std::chrono::milliseconds period_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_requested_ = false;
  std::thread thread_;
};

}  // namespace vellamir::sync
