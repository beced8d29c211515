#include "lib/blocking_pool.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace vellamir {
namespace {

using namespace std::chrono_literals;

// A long body (a sync) must never hold back one submitted right after it
// (an inspection): each gets a thread of its own, also when one thread was
// idle and had not woken up yet for the first.
TEST(BlockingPoolTest, WorkSubmittedTogetherRunsSideBySide) {
  for (int round = 0; round < 20; ++round) {
    // One thread that has gone idle.
    BlockingPool pool;
    std::promise<void> warmed;
    pool.submit([&] { warmed.set_value(); });
    warmed.get_future().get();
    std::this_thread::sleep_for(5ms);

    std::promise<void> second_ran;
    std::shared_future<void> second = second_ran.get_future().share();
    std::promise<bool> first_saw_second;
    pool.submit([&] { first_saw_second.set_value(second.wait_for(5s) == std::future_status::ready); });
    pool.submit([&] { second_ran.set_value(); });
    ASSERT_TRUE(first_saw_second.get_future().get()) << "round " << round;
  }
}

}  // namespace
}  // namespace vellamir
