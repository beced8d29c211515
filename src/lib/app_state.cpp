/*
 * Admits one operation at a time, carries cancel requests to it by id, and stores plans until they
 * are taken, discarded or evicted. begin_operation claims busy_ and returns a guard, whose release
 * calls end_operation. ids_mutex_ covers the running id and the last cancel request; plans_mutex_
 * covers the plans.
 */
#include "lib/app_state.h"

namespace vellamir {

OperationGuard& OperationGuard::operator=(OperationGuard&& other) noexcept {
  if (this != &other) {
    // The operation held so far must end first, or busy_ would stay true.
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

void OperationGuard::release() {
  if (state_) {
    state_->end_operation();
    state_.reset();
  }
}

Result<OperationGuard, std::string> AppState::begin_operation(uint64_t op_id) {
  bool expected = false;
  if (!busy_.compare_exchange_strong(expected, true)) return std::string(kBusyMessage);
  {
    std::lock_guard lock(ids_mutex_);
    current_op_id_ = op_id;
    // Cancelling 7 and then beginning 7 starts with the flag set; beginning 8 starts with it
    // clear.
    cancel_flag_.store(op_id != 0 && op_id == cancel_request_id_);
  }
  return OperationGuard(shared_from_this());
}

void AppState::end_operation() {
  {
    std::lock_guard lock(ids_mutex_);
    current_op_id_ = 0;
  }
  // With the id already cleared, a late cancel for this operation no longer matches. busy_ falls
  // last, so the next operation cannot have its own flag wiped here.
  cancel_flag_.store(false);
  busy_.store(false);
}

void AppState::cancel_operation(uint64_t op_id) {
  std::lock_guard lock(ids_mutex_);
  cancel_request_id_ = op_id;
  if (current_op_id_ == op_id) cancel_flag_.store(true);
}

uint64_t AppState::current_operation_id() const {
  std::lock_guard lock(ids_mutex_);
  return current_op_id_;
}

uint64_t AppState::store_plan(scan::StoredPlan plan) {
  uint64_t id = last_plan_id_.fetch_add(1) + 1;
  std::lock_guard lock(plans_mutex_);
  // The map is ordered by id, so its first element is the oldest plan.
  plans_.emplace(id, std::move(plan));
  while (plans_.size() > kMaxStoredPlans) plans_.erase(plans_.begin());
  return id;
}

std::optional<scan::StoredPlan> AppState::take_plan(uint64_t plan_id) {
  std::lock_guard lock(plans_mutex_);
  auto it = plans_.find(plan_id);
  if (it == plans_.end()) return std::nullopt;
  scan::StoredPlan plan = std::move(it->second);
  plans_.erase(it);
  return plan;
}

void AppState::discard_plans(const std::vector<uint64_t>& plan_ids) {
  std::lock_guard lock(plans_mutex_);
  for (uint64_t id : plan_ids) plans_.erase(id);
}

std::vector<uint64_t> AppState::stored_plan_ids() const {
  std::lock_guard lock(plans_mutex_);
  std::vector<uint64_t> ids;
  for (const auto& [id, plan] : plans_) ids.push_back(id);
  return ids;
}

}  // namespace vellamir
