/*
 * Checks the estimator's arithmetic on a hand-moved clock, the event's JSON text, and the
 * reporter's thread on the real clock. The estimator tests change the counters of an EstimatorRun,
 * advance its time with tick and compare the returned SyncProgress with figures worked out by
 * hand. The first tick in the copying phase marks where copying starts, so the rate tests spend
 * one tick on it before they measure. The thread tests gather events through a sink and look at
 * them after stop() has returned.
 */
#include "sync/progress_reporter.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace vellamir::sync {
namespace {

using std::chrono::milliseconds;

// The text the transports send: compact, invalid UTF-8 replaced.
std::string to_json_text(const nlohmann::ordered_json& value) {
  // The library's default error handler would throw on a byte that is not valid UTF-8, such as the
  // one in the file name of the JSON test.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A run driven tick by tick on a hand-moved clock.
class EstimatorRun {
 public:
  explicit EstimatorRun(ProgressTotals totals)
      : start_(SteadyTime{} + std::chrono::hours(1)), now_(start_), estimator_(totals, start_) {}

  // One instant serves both as the sampling time and as the reading for the elapsed time, so
  // elapsed_ms is exactly the sum of the advances: two ticks of 100 ms give 200.
  SyncProgress tick(milliseconds advance, bool final = false) {
    now_ += advance;
    return estimator_.tick(now_, counters, final, now_);
  }
  // Copies at `bytes_per_sec` for `span`, one tick per 100 ms.
  SyncProgress copy_steadily(double bytes_per_sec, milliseconds span) {
    // Each tick adds a tenth of the rate: 100e6 for 200 ms is two ticks of 10,000,000 bytes. A
    // fraction of a byte is cut off, and a span that is not a multiple of 100 ms is rounded up to
    // a whole tick. The counters carry on from the previous call, so consecutive calls form one
    // continuous copy.
    SyncProgress last;
    for (milliseconds t{0}; t < span; t += milliseconds(100)) {
      counters.done_bytes += static_cast<uint64_t>(bytes_per_sec / 10);
      last = tick(milliseconds(100));
    }
    return last;
  }

  // Kept from tick to tick; a test sets only what changes.
  ProgressCounters counters;

 private:
  // Must stay the first member: members are initialised in declaration order, and both now_ and
  // estimator_ are built from it.
  SteadyTime start_;
  SteadyTime now_;
  ProgressEstimator estimator_;
};

ProgressTotals totals_of(uint64_t bytes, uint64_t files) {
  ProgressTotals t;
  t.op_id = 7;
  t.total_bytes = bytes;
  t.total_files = files;
  t.delete_total = 13;
  t.threads = 4;
  return t;
}

TEST(ProgressEstimator, DeletePhaseHasNoRatesAndNoEstimate) {
  EstimatorRun run(totals_of(1'000'000, 10));
  // Thirty ticks make 3 s, twice the 1.5 s after which copying gets an estimate, so it is the
  // phase and not a lack of time that withholds it here.
  for (int i = 1; i <= 30; ++i) {
    run.counters.delete_done = i;
    SyncProgress p = run.tick(milliseconds(100));
    EXPECT_EQ(p.phase, "deleting");
    EXPECT_EQ(p.bytes_per_sec, 0);
    EXPECT_EQ(p.cost_per_sec, 0);
    EXPECT_FALSE(p.eta_secs.has_value());
    EXPECT_EQ(p.delete_done, static_cast<uint64_t>(i));
  }
}

TEST(ProgressEstimator, EarlyCopyingHidesRatesUntilTheyMeanSomething) {
  EstimatorRun run(totals_of(10'000'000'000, 100));
  run.counters.phase = kPhaseCopying;
  run.tick(milliseconds(100));  // copy starts here
  // First 0.3 s: no byte rate; first 1.5 s: no cost rate and no estimate.
  SyncProgress p = run.copy_steadily(100e6, milliseconds(200));
  EXPECT_EQ(p.bytes_per_sec, 0);
  EXPECT_EQ(p.cost_per_sec, 0);
  EXPECT_FALSE(p.eta_secs.has_value());
  p = run.copy_steadily(100e6, milliseconds(200));  // 0.4 s
  // The rate is already the full 100e6 instead of climbing slowly from 0, because the smoothed
  // value is divided by the weight gathered so far.
  EXPECT_NEAR(p.bytes_per_sec, 100e6, 1);
  EXPECT_EQ(p.cost_per_sec, 0);
  EXPECT_FALSE(p.eta_secs.has_value());
  p = run.copy_steadily(100e6, milliseconds(1100));  // 1.5 s
  EXPECT_GT(p.cost_per_sec, 0);
  EXPECT_TRUE(p.eta_secs.has_value());
}

TEST(ProgressEstimator, SteadyCopySettlesOnTheRateAndEstimatesTheRest) {
  const uint64_t total = 2'000'000'000;
  EstimatorRun run(totals_of(total, 4));
  run.counters.phase = kPhaseCopying;
  run.tick(milliseconds(100));
  SyncProgress p = run.copy_steadily(100e6, milliseconds(5000));
  EXPECT_NEAR(p.bytes_per_sec, 100e6, 1e3);
  EXPECT_NEAR(p.cost_per_sec, 100e6, 1e3);
  // 500,000,000 bytes are done after 5 s, so 1,500,000,000 remain plus 4 files of 65,536 each. At
  // 100e6 per second that is about 15.003 s, within the tolerance of the check against 15.0 below.
  double remaining = static_cast<double>(total - p.done_bytes) + 4.0 * kFileCost;
  ASSERT_TRUE(p.eta_secs.has_value());
  EXPECT_NEAR(*p.eta_secs, remaining / p.cost_per_sec, 1e-6);
  EXPECT_NEAR(*p.eta_secs, 15.0, 0.01);
}

TEST(ProgressEstimator, FilesCountAsWorkOnTopOfBytes) {
  EstimatorRun run(totals_of(0, 1000));
  run.counters.phase = kPhaseCopying;
  run.tick(milliseconds(100));
  SyncProgress p;
  for (int i = 0; i < 20; ++i) {  // 100 empty files a second
    run.counters.done_files += 10;
    p = run.tick(milliseconds(100));
  }
  // No bytes move, so only the cost rate can carry the estimate: 200 files are done in 2 s, and
  // the other 800 take 8 s at 100 a second.
  EXPECT_EQ(p.bytes_per_sec, 0);
  EXPECT_NEAR(p.cost_per_sec, 100.0 * kFileCost, 1);
  ASSERT_TRUE(p.eta_secs.has_value());
  EXPECT_NEAR(*p.eta_secs, 8.0, 1e-6);  // 800 files left
}

TEST(ProgressEstimator, StallDecaysSmoothedRateButNotBelowHalfTheAverage) {
  const double rate = 50e6;
  EstimatorRun run(totals_of(100'000'000'000, 1));
  run.counters.phase = kPhaseCopying;
  run.tick(milliseconds(100));
  run.copy_steadily(rate, milliseconds(10000));
  // The weight after 10 s of samples, then one 3-second gap: the smoothed
  // rate falls by e^-1 and is renormalised by the weight.
  const double weight = 1 - std::exp(-10.0 / 3);
  const double decay = std::exp(-1.0);
  const double smoothed = rate * weight * decay / (weight * decay + (1 - decay));
  SyncProgress p = run.tick(milliseconds(3000));
  EXPECT_NEAR(p.bytes_per_sec, smoothed, 1);
  EXPECT_NEAR(p.bytes_per_sec, rate * decay, rate * 0.03);
  // 500,000,000 bytes over 13 s average 38.5 MB/s, and half of that is 19.2 MB/s. The smoothed
  // rate is about 18.0 MB/s, so the floor already decides cost_per_sec, while bytes_per_sec shows
  // the smoothed rate without a floor.
  double half_average = static_cast<double>(p.done_bytes) / 13.0 * 0.5;
  EXPECT_NEAR(p.cost_per_sec, std::max(smoothed, half_average), 1);

  p = run.tick(milliseconds(7000));  // 10 s of stall after 10 s of copying
  // Over 20 s the average is 25 MB/s and the floor 12.5 MB/s, while the smoothed rate has sunk
  // below 2.5 MB/s. The estimate therefore still grows during a stall, but only as fast as the
  // average falls.
  half_average = static_cast<double>(p.done_bytes) / 20.0 * 0.5;
  EXPECT_LT(p.bytes_per_sec, rate * 0.05);
  EXPECT_NEAR(p.cost_per_sec, half_average, 1);
  ASSERT_TRUE(p.eta_secs.has_value());
  double remaining = 100e9 + kFileCost - static_cast<double>(p.done_bytes);
  EXPECT_NEAR(*p.eta_secs, remaining / half_average, 1e-3);
}

TEST(ProgressEstimator, EstimatesOfAHundredHoursOrMoreAreWithheld) {
  struct Case {
    uint64_t total_bytes;
    bool expect_estimate;
  };
  // 1 MB/s after 2 s of copying: 2 MB done.
  const Case cases[] = {
      {2'000'000 + 359'990'000'000ull, true},   // 359,990 s
      {2'000'000 + 360'000'000'000ull, false},  // exactly 100 hours
      {2'000'000 + 900'000'000'000ull, false},
  };
  // With no files in the totals, the work left is bytes alone, so at 1 MB/s the seconds left equal
  // the megabytes left. The middle case pins the limit itself as withheld.
  for (const Case& c : cases) {
    EstimatorRun run(totals_of(c.total_bytes, 0));
    run.counters.phase = kPhaseCopying;
    run.tick(milliseconds(100));
    SyncProgress p = run.copy_steadily(1e6, milliseconds(2000));
    EXPECT_EQ(p.eta_secs.has_value(), c.expect_estimate) << c.total_bytes;
  }
}

TEST(ProgressEstimator, FinalTickSaysFinalizingWithNoTimeLeft) {
  EstimatorRun run(totals_of(1'000'000, 1));
  run.counters.phase = kPhaseCopying;
  run.tick(milliseconds(100));
  run.counters.done_bytes = 1'000'000;
  run.counters.done_files = 1;
  run.counters.current_file = "Assets/a.png";
  SyncProgress p = run.tick(milliseconds(100), /*final=*/true);
  EXPECT_EQ(p.phase, "finalizing");
  ASSERT_TRUE(p.eta_secs.has_value());
  EXPECT_EQ(*p.eta_secs, 0);
  EXPECT_EQ(p.cost_per_sec, 0);           // not established after 0.1 s
  // 1,000,000 bytes within 0.1 s of the copy start make 10e6 per second; an ordinary tick this
  // early would still report 0.
  EXPECT_NEAR(p.bytes_per_sec, 10e6, 1);  // the final tick shows the bytes
  EXPECT_EQ(p.done_files, 1u);
  EXPECT_EQ(p.elapsed_ms, 200u);
  EXPECT_EQ(p.current_file, "Assets/a.png");
}

TEST(ProgressEstimator, FinalTickOfARunWithNoWork) {
  EstimatorRun run(totals_of(0, 0));
  run.counters.phase = kPhaseFinalizing;
  // This is the estimator's first tick, so there is no earlier sample to form a rate from; the
  // estimate must still be present and 0, not absent.
  SyncProgress p = run.tick(milliseconds(3), /*final=*/true);
  EXPECT_EQ(p.phase, "finalizing");
  EXPECT_EQ(p.eta_secs, 0.0);
  EXPECT_EQ(p.bytes_per_sec, 0);
  EXPECT_EQ(p.cost_per_sec, 0);
  EXPECT_EQ(p.elapsed_ms, 3u);
}

TEST(ProgressEstimator, PhaseValuesAboveCopyingReadAsFinalizing) {
  EstimatorRun run(totals_of(0, 0));
  run.counters.phase = 9;
  EXPECT_EQ(run.tick(milliseconds(100)).phase, "finalizing");
  EXPECT_FALSE(run.tick(milliseconds(100)).flushing);
}

// The flush is finalizing too, said so while it lasts; the elapsed time
// keeps moving, and the final event comes after it.
TEST(ProgressEstimator, TheFlushIsFinalizingWithFlushingSet) {
  EstimatorRun run(totals_of(1'000, 1));
  run.counters.phase = kPhaseCopying;
  EXPECT_FALSE(run.tick(milliseconds(100)).flushing);
  run.counters.phase = kPhaseFlushing;
  SyncProgress first = run.tick(milliseconds(100));
  SyncProgress later = run.tick(milliseconds(900));
  for (const SyncProgress& p : {first, later}) {
    EXPECT_EQ(p.phase, "finalizing");
    EXPECT_TRUE(p.flushing);
  }
  EXPECT_EQ(later.elapsed_ms, first.elapsed_ms + 900);
  // The counters still say kPhaseFlushing here; the final flag takes precedence and clears
  // `flushing`.
  SyncProgress last = run.tick(milliseconds(100), /*final=*/true);
  EXPECT_EQ(last.phase, "finalizing");
  EXPECT_FALSE(last.flushing);
}

TEST(SyncProgressJson, FieldsInOrderAndNonFiniteAsNull) {
  SyncProgress p;
  p.op_id = 3;
  p.phase = "copying";
  p.done_bytes = 10;
  p.total_bytes = 20;
  p.done_files = 1;
  p.total_files = 2;
  p.bytes_per_sec = std::numeric_limits<double>::infinity();
  p.cost_per_sec = std::nan("");
  p.eta_secs = 1.5;
  p.elapsed_ms = 250;
  // The byte 0xff never occurs in valid UTF-8. The expected text has ef bf bd in its place, the
  // encoding of the replacement character U+FFFD.
  p.current_file = "Assets/\xff.png";
  p.errors = 4;
  p.delete_done = 5;
  p.delete_total = 6;
  p.threads = 8;
  EXPECT_EQ(to_json_text(to_json(p)),
            "{\"opId\":3,\"phase\":\"copying\",\"doneBytes\":10,\"totalBytes\":20,\"doneFiles\":1,"
            "\"totalFiles\":2,\"bytesPerSec\":null,\"costPerSec\":null,\"etaSecs\":1.5,\"elapsedMs\":250,"
            "\"currentFile\":\"Assets/\xef\xbf\xbd.png\",\"errors\":4,\"deleteDone\":5,\"deleteTotal\":6,"
            "\"threads\":8,\"flushing\":false}");
  p.eta_secs.reset();
  p.current_file.reset();
  p.bytes_per_sec = 0;
  auto json = to_json(p);
  EXPECT_TRUE(json["etaSecs"].is_null());
  EXPECT_TRUE(json["currentFile"].is_null());
  // A zero rate stays a floating-point number in the text and is distinct from null, which stands
  // for a value that is not finite.
  EXPECT_EQ(to_json_text(json["bytesPerSec"]), "0.0");
}

// The thread: events until stop, then exactly one final event.
struct EventLog {
  std::mutex mutex;
  std::vector<nlohmann::ordered_json> events;
  // The sink keeps a pointer to this log and runs on the reporter's thread. A test must therefore
  // declare the log before the reporter, so that it is destroyed after it, and pushes take the
  // mutex.
  EventSink sink() {
    return [this](const std::string& name, const nlohmann::ordered_json& payload) {
      EXPECT_EQ(name, "sync-progress");
      std::lock_guard lock(mutex);
      events.push_back(payload);
    };
  }
};

TEST(ProgressReporter, TicksUntilStoppedThenSendsOneFinalEvent) {
  EventLog log;
  std::atomic<int> samples{0};
  ProgressReporter reporter(
      log.sink(), totals_of(0, 0), std::chrono::steady_clock::now(),
      [&] {
        // The sampler numbers its readings through done_files, which lets the last check compare
        // the count of samples with the count of events.
        ProgressCounters c;
        c.phase = kPhaseCopying;
        c.done_files = static_cast<uint64_t>(++samples);
        return c;
      },
      &std::chrono::steady_clock::now, milliseconds(1));
  reporter.start();
  while (samples.load() < 3) std::this_thread::yield();
  reporter.stop();
  std::lock_guard lock(log.mutex);
  ASSERT_GE(log.events.size(), 3u);
  // Leaves out the last event, which is the final one. Writing i + 1 on the left avoids the
  // wrap-around that size() - 1 would have on an empty log.
  for (size_t i = 0; i + 1 < log.events.size(); ++i) {
    EXPECT_EQ(log.events[i]["phase"], "copying");
    EXPECT_TRUE(log.events[i]["etaSecs"].is_null());
  }
  // The sampler still reports copying at this point, so "finalizing" can only come from the final
  // tick.
  EXPECT_EQ(log.events.back()["phase"], "finalizing");
  EXPECT_EQ(log.events.back()["etaSecs"], 0.0);
  // Holds only if each event took exactly one sample, the final event included.
  EXPECT_EQ(log.events.back()["doneFiles"], log.events.size());
}

TEST(ProgressReporter, StopWakesTheReporterAtOnceAndSurvivesASinkThatThrows) {
  std::atomic<int> sent{0};
  ProgressReporter reporter(
      [&](const std::string&, const nlohmann::ordered_json&) {
        // Counted before the throw, so a failed delivery counts too. The exception must be caught
        // on the reporter's thread: leaving a thread's function, it would end the process.
        ++sent;
        throw std::runtime_error("no window");
      },
      totals_of(0, 0), std::chrono::steady_clock::now(), [] { return ProgressCounters{}; },
      &std::chrono::steady_clock::now, std::chrono::hours(1));
  reporter.start();
  reporter.stop();  // would wait an hour if the stop did not wake it
  // With a period of an hour no regular tick falls due, so the final event is the only one.
  EXPECT_EQ(sent.load(), 1);
}

}  // namespace
}  // namespace vellamir::sync
