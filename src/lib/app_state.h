// The core's shared state: the plan store, the single-operation guard and
// the cancel mechanism. One instance lives as long as the application.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "scan/stored_plan.h"

namespace vellamir {

class AppState;

// Proof that its holder runs the one scan or sync. Releasing it (at
// destruction or release()) ends the operation; it is released exactly once.
class OperationGuard {
 public:
  OperationGuard(OperationGuard&& other) noexcept = default;
  OperationGuard& operator=(OperationGuard&& other) noexcept;
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
  ~OperationGuard() { release(); }

  void release();
  AppState& state() const { return *state_; }

 private:
  friend class AppState;
  explicit OperationGuard(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  std::shared_ptr<AppState> state_;
};

inline constexpr size_t kMaxStoredPlans = 256;
inline constexpr const char* kBusyMessage = "Another scan or sync is already running.";

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  static std::shared_ptr<AppState> create() { return std::shared_ptr<AppState>(new AppState()); }

  // The guard, or kBusyMessage when a scan or sync already runs.
  Result<OperationGuard, std::string> begin_operation(uint64_t op_id);

  // Stores a plan under the next id (1, 2, ...), evicting the oldest beyond 256.
  uint64_t store_plan(scan::StoredPlan plan);
  // Removes and returns a plan: a plan runs at most once.
  std::optional<scan::StoredPlan> take_plan(uint64_t plan_id);
  void discard_plans(const std::vector<uint64_t>& plan_ids);

  // Asks the operation `op_id` to stop, now or when it begins.
  void cancel_operation(uint64_t op_id);

  // Read by every worker of the running operation, without a lock.
  const std::atomic<bool>& cancel_flag() const { return cancel_flag_; }
  bool busy() const { return busy_.load(); }
  uint64_t current_operation_id() const;
  std::vector<uint64_t> stored_plan_ids() const;

 private:
  friend class OperationGuard;
  AppState() = default;
  void end_operation();

  mutable std::mutex plans_mutex_;
  std::map<uint64_t, scan::StoredPlan> plans_;
  std::atomic<uint64_t> last_plan_id_{0};

  mutable std::mutex ids_mutex_;
  uint64_t current_op_id_ = 0;
  uint64_t cancel_request_id_ = 0;

  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_flag_{false};
};

}  // namespace vellamir
