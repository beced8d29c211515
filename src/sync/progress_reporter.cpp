/*
 * Turns sampled counters into smoothed rates and a remaining time, and sends them as events from a
 * thread of its own. Each pass of run waits for the period or a stop, takes one sample and gives
 * it to tick, which carries the averages from pass to pass. The mutex covers only the stop flag;
 * sampling, estimating and sending happen outside it. A stop still produces one last event before
 * the join returns, so the sampler, clock and sink must stay usable until then.
 */
#include "sync/progress_reporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vellamir::sync {

namespace {

// A gap of 3 s between ticks gives the newest rate a weight of 1 - 1/e, about 63%; a gap of 0.3 s
// about 10%.
constexpr double kTimeConstantSecs = 3.0;
// Before this much copying time the average is too young to trust.
constexpr double kEstablishedSecs = 1.5;
// Before this much copying time a byte rate is mostly noise.
constexpr double kFirstBytesSecs = 0.3;
constexpr double kLongestEstimateSecs = 360000.0;  // 100 hours

double seconds_between(SteadyTime from, SteadyTime to) { return std::chrono::duration<double>(to - from).count(); }

// Each file adds a fixed cost on top of its bytes, so many small files weigh more than their size
// alone.
double cost_of(uint64_t bytes, uint64_t files) {
  return static_cast<double>(bytes) + static_cast<double>(files) * static_cast<double>(kFileCost);
}

uint64_t whole_ms(SteadyTime from, SteadyTime to) {
  // A negative span would become a huge number in the unsigned result.
  if (to <= from) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace

ProgressEstimator::ProgressEstimator(ProgressTotals totals, SteadyTime run_start)
    : totals_(totals), run_start_(run_start) {}

SyncProgress ProgressEstimator::tick(SteadyTime now, const ProgressCounters& c, bool final, SteadyTime clock_after) {
  // Phases past copying are shown as finalizing; `flushing` below therefore tests the raw
  // `c.phase`.
  uint8_t phase = c.phase <= kPhaseCopying ? c.phase : kPhaseFinalizing;
  double done_cost = cost_of(c.done_bytes, c.done_files);

  if (phase != kPhaseDeleting) {
    if (!previous_) {
      // The first tick outside the deleting phase only sets the baseline, so time spent deleting
      // does not pull the copy rates down.
      previous_ = Sample{now, c.done_bytes, done_cost};
      copy_start_ = Sample{now, c.done_bytes, done_cost};
    } else {
      double dt = seconds_between(previous_->time, now);
      if (dt > 0) {
        double alpha = 1.0 - std::exp(-dt / kTimeConstantSecs);
        double new_bytes = c.done_bytes > previous_->bytes ? static_cast<double>(c.done_bytes - previous_->bytes) : 0.0;
        double new_cost = std::max(0.0, done_cost - previous_->cost);
        byte_rate_ = byte_rate_ * (1 - alpha) + (new_bytes / dt) * alpha;
        cost_rate_ = cost_rate_ * (1 - alpha) + (new_cost / dt) * alpha;
        // The averages start at 0 and would read low at first. The weight follows the same steps
        // for a constant 1, and dividing by it corrects that: after 3 s at 100 per second the rate
        // is 63.2, the weight 0.632, the quotient 100.
        byte_weight_ = byte_weight_ * (1 - alpha) + alpha;
        cost_weight_ = cost_weight_ * (1 - alpha) + alpha;
      }
      previous_ = Sample{now, c.done_bytes, done_cost};
    }
  }

  double since_copy = 0, average_half_rate = 0;
  bool established = false;
  if (copy_start_) {
    since_copy = seconds_between(copy_start_->time, now);
    // Half the overall average serves as a floor, so a short stall cannot drive the estimate up
    // without limit: 600 done in 10 s keeps the rate at 30 or more.
    if (since_copy > 0) average_half_rate = std::max(0.0, done_cost - copy_start_->cost) / since_copy * 0.5;
    established = since_copy >= kEstablishedSecs;
  }

  double smoothed_cost = cost_weight_ > 0 ? cost_rate_ / cost_weight_ : 0.0;
  double rate = std::isnan(average_half_rate) ? smoothed_cost : std::max(smoothed_cost, average_half_rate);

  SyncProgress p;
  if (final) {
    p.eta_secs = 0.0;
  } else if (established && rate > 0) {
    double total_cost = cost_of(totals_.total_bytes + c.added_bytes, totals_.total_files);
    double eta = std::max(0.0, total_cost - done_cost) / rate;
    // An estimate at or over the limit is left unset.
    if (std::isfinite(eta) && eta < kLongestEstimateSecs) p.eta_secs = eta;
  }

  p.bytes_per_sec = byte_weight_ > 0 ? byte_rate_ / byte_weight_ : 0.0;
  if (phase == kPhaseCopying && !final && since_copy < kFirstBytesSecs) p.bytes_per_sec = 0;
  p.cost_per_sec = established ? rate : 0.0;

  p.op_id = totals_.op_id;
  p.phase = final ? phase_name(kPhaseFinalizing) : phase_name(phase);
  p.done_bytes = c.done_bytes;
  p.total_bytes = totals_.total_bytes + c.added_bytes;
  p.done_files = c.done_files;
  p.total_files = totals_.total_files;
  p.elapsed_ms = whole_ms(run_start_, clock_after);
  p.current_file = c.current_file;
  p.errors = c.errors;
  p.delete_done = c.delete_done;
  p.delete_total = totals_.delete_total + c.added_delete;
  p.threads = totals_.threads;
  p.flushing = !final && c.phase == kPhaseFlushing;
  return p;
}

ProgressReporter::ProgressReporter(EventSink events, ProgressTotals totals, SteadyTime run_start, Sampler sample,
                                   SteadyClockFn clock, std::chrono::milliseconds period)
    : events_(std::move(events)),
      estimator_(totals, run_start),
      sample_(std::move(sample)),
      clock_(std::move(clock)),
      period_(period) {}

// Destroying a std::thread that is still joinable would end the process.
ProgressReporter::~ProgressReporter() { stop(); }

void ProgressReporter::start() {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "vellamir: cannot start the progress reporter thread: %s\n", e.what());
    std::abort();
  }
}

void ProgressReporter::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the waiting thread cannot miss the wake-up between testing the
    // flag and going to sleep. A second call finds nothing left to join.
    stop_requested_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ProgressReporter::run() {
  for (;;) {
    bool final;
    {
      std::unique_lock lock(mutex_);
      // The deadline is taken afresh each pass: a tick lasts the period plus
      // its own work.
      auto deadline = std::chrono::steady_clock::now() + period_;
      // Yields the flag's value: false when the period ran out, true on a stop, even one requested
      // before the first tick.
      final = wake_.wait_until(lock, deadline, [this] { return stop_requested_; });
    }
    SteadyTime now = clock_();
    ProgressCounters counters = sample_();
    // `now` predates the sample and drives the rates; the second clock reading follows it and sets
    // the elapsed time.
    SyncProgress progress = estimator_.tick(now, counters, final, clock_());
    if (events_) {
      // The transport owns delivery; a failure to send must not end the run.
      try {
        events_(kSyncProgressEvent, to_json(progress));
      } catch (...) {
      }
    }
    if (final) return;
  }
}

}  // namespace vellamir::sync
