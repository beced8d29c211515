// The scan's worker pool: exactly n threads, their names and stacks.
#include "scan/scan_pool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/task_group.h>

#include "fsutil/thread_name.h"
#include "scan/worker_threads.h"

namespace vellamir::scan {
namespace {

// Runs `tasks` tasks that each wait until all of them are running at once;
// true when they all met before the deadline. n threads can hold n tasks at
// once, and no more.
bool tasks_meet(ScanPool& pool, unsigned tasks, std::chrono::milliseconds patience,
                std::set<std::string>* names = nullptr, size_t* smallest_stack = nullptr) {
  std::mutex m;
  std::condition_variable cv;
  unsigned arrived = 0;
  bool all_met = true;
  pool.run([&] {
    tbb::task_group group;
    for (unsigned i = 0; i < tasks; ++i) {
      group.run([&] {
        std::unique_lock lock(m);
        if (names) names->insert(fs::current_thread_name());
        size_t stack = fs::current_thread_stack_size();
        if (smallest_stack && (*smallest_stack == 0 || stack < *smallest_stack)) *smallest_stack = stack;
        ++arrived;
        cv.notify_all();
        if (!cv.wait_for(lock, patience, [&] { return arrived >= tasks; })) all_met = false;
      });
    }
    group.wait();
  });
  return all_met;
}

TEST(ScanPoolTest, ExactlyNNamedThreadsWithLargeStacks) {
  for (unsigned n : {1u, 2u, 5u}) {
    auto started = ScanPool::start(n);
    ASSERT_TRUE(started.ok());
    auto& pool = *started.value();
    EXPECT_EQ(pool.threads(), n);
    std::set<std::string> names;
    size_t smallest_stack = 0;
    EXPECT_TRUE(tasks_meet(pool, n, std::chrono::seconds(20), &names, &smallest_stack)) << n;
    std::set<std::string> expected;
    for (unsigned i = 0; i < n; ++i) expected.insert("vellamir-scan-" + std::to_string(i));
    EXPECT_EQ(names, expected);
    EXPECT_GE(smallest_stack, kPoolStackSize);
    EXPECT_FALSE(tasks_meet(pool, n + 1, std::chrono::milliseconds(300))) << n;
  }
}

TEST(ScanPoolTest, CountIsClampedAndFailuresTravelBack) {
  {
    auto many = ScanPool::start(100);
    EXPECT_EQ(many.value()->threads(), kMaxWorkerThreads);
  }
  auto zero = ScanPool::start(0);
  auto& pool = *zero.value();
  EXPECT_EQ(pool.threads(), 1u);
  EXPECT_THROW(pool.run([] { throw std::runtime_error("inside"); }), std::runtime_error);
  int seen = -2;
  pool.run([&] { seen = pool_thread_index(); });
  EXPECT_EQ(seen, 0);
}

}  // namespace
}  // namespace vellamir::scan
