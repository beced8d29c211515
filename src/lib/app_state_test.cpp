/*
 * Tests AppState's guard, cancel requests and plan store, and then how thread counts are chosen.
 * The state tests each create a fresh AppState, so ids and flags start from zero. The thread tests
 * pass in a processor counter, which makes their results independent of the machine.
 */
#include "lib/app_state.h"

#include <gtest/gtest.h>

#include "lib/thread_count.h"

namespace vellamir {
namespace {

// The source root serves as a label by which a test recognises its plan.
scan::StoredPlan plan_named(const std::string& source) {
  scan::StoredPlan plan;
  plan.source_root = source;
  return plan;
}

TEST(AppStateTest, GuardIsExclusiveAndReleasedOnEveryPath) {
  auto state = AppState::create();
  {
    auto first = state->begin_operation(1);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(state->busy());
    EXPECT_EQ(state->current_operation_id(), 1u);
    // The refused attempt must leave the running operation's id alone, which the check after it
    // confirms.
    auto second = state->begin_operation(2);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "Another scan or sync is already running.");
    EXPECT_EQ(state->current_operation_id(), 1u);
  }  // the guard is released by going out of scope
  EXPECT_FALSE(state->busy());
  EXPECT_EQ(state->current_operation_id(), 0u);

  auto moved = state->begin_operation(3);
  OperationGuard guard = std::move(moved).value();
  // Moving leaves the source guard's pointer null, so only `taken` can still end the operation.
  OperationGuard taken = std::move(guard);
  guard.release();  // the moved-from guard releases nothing
  EXPECT_TRUE(state->busy());
  taken.release();
  taken.release();  // released exactly once
  EXPECT_FALSE(state->busy());
}

TEST(AppStateTest, CancelReachesTheRunningOperationOrOneThatBeginsLater) {
  auto state = AppState::create();
  state->cancel_operation(7);  // before the operation exists
  {
    // The guard has to stay in a variable: dropped at once, it would end the operation and clear
    // the flag before the check.
    auto guard = state->begin_operation(7);
    EXPECT_TRUE(state->cancel_flag().load());
  }
  EXPECT_FALSE(state->cancel_flag().load());
  {
    auto guard = state->begin_operation(8);  // another id runs normally
    EXPECT_FALSE(state->cancel_flag().load());
    // The request is remembered but does not match the running id 8, so the flag stays clear.
    state->cancel_operation(9);
    EXPECT_FALSE(state->cancel_flag().load());
    state->cancel_operation(8);
    EXPECT_TRUE(state->cancel_flag().load());
  }
  EXPECT_FALSE(state->cancel_flag().load());
  // With nothing running the current id is 0 as well, so this call does set the flag.
  // begin_operation(0) then overwrites it with false, because id 0 never counts as cancelled.
  state->cancel_operation(0);  // 0 names no operation
  auto guard = state->begin_operation(0);
  EXPECT_FALSE(state->cancel_flag().load());
}

TEST(AppStateTest, PlanStoreTakesOnceDiscardsAndEvictsOldest) {
  auto state = AppState::create();
  EXPECT_EQ(state->store_plan(plan_named("a")), 1u);
  EXPECT_EQ(state->store_plan(plan_named("b")), 2u);
  // The unknown id 99 is ignored and does not disturb the removal of the others.
  state->discard_plans({1, 2, 99});
  EXPECT_TRUE(state->stored_plan_ids().empty());
  EXPECT_EQ(state->store_plan(plan_named("c")), 3u);  // ids are never reused

  auto taken = state->take_plan(3);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->source_root, "c");
  EXPECT_FALSE(state->take_plan(3).has_value());

  // Ids 1 to 3 are used up, so these plans get 4 to 260. That is one more than the store holds,
  // which leaves 5 to 260.
  for (int i = 0; i < 257; ++i) state->store_plan(plan_named("p"));
  auto ids = state->stored_plan_ids();
  ASSERT_EQ(ids.size(), kMaxStoredPlans);
  EXPECT_EQ(ids.front(), 5u);  // 4 was pushed out by the 257th
  EXPECT_EQ(ids.back(), 260u);
  EXPECT_FALSE(state->take_plan(4).has_value());
}

TEST(ThreadCountTest, RequestsAreClampedAndAutomaticCountFollowsProcessors) {
  ProcessorCounter eight = [] { return 8u; };
  struct Case {
    std::optional<int64_t> requested;
    unsigned expected;
  };
  // Requests below 1 become 1 and those above 32 become 32, even at the far end of the 64-bit
  // range. Without a request the count follows the eight processors.
  for (const Case& c : std::initializer_list<Case>{
           {-5, 1}, {0, 1}, {1, 1}, {32, 32}, {33, 32}, {1000, 32}, {INT64_MIN, 1}, {std::nullopt, 8}})
    EXPECT_EQ(resolve_thread_count(c.requested, eight), c.expected);

  struct InfoCase {
    unsigned processors;
    const char* json;
  };
  // The automatic count stops at 16, as 24 processors show, while 8 are used in full. A count of
  // 0, meaning the system does not say, is treated as 4.
  for (const InfoCase& c :
       std::initializer_list<InfoCase>{{24, R"({"logicalCpus":24,"autoThreads":16,"maxThreads":32})"},
                                       {8, R"({"logicalCpus":8,"autoThreads":8,"maxThreads":32})"},
                                       {0, R"({"logicalCpus":4,"autoThreads":4,"maxThreads":32})"}}) {
    unsigned n = c.processors;
    EXPECT_EQ(thread_info([n] { return n; }).dump(), c.json);
    // The count shown to the user and the one used without a request must agree.
    EXPECT_EQ(resolve_thread_count(std::nullopt, [n] { return n; }), automatic_thread_count(n));
  }
}

}  // namespace
}  // namespace vellamir
