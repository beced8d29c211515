// A worker pool that exists for one operation: a oneTBB arena of exactly n
// threads, named vellamir-{label}-0, vellamir-{label}-1, ... with 8 MiB
// stacks. The thread that runs work on it only waits, so the work sees
// exactly n threads; inside, tbb::task_group gives fork-join that helps
// while it waits.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace vellamir::scan {

inline constexpr size_t kPoolStackSize = 8u << 20;

class ScanPool {
 public:
  // Called on each pool thread as it starts (true) and stops (false)
  // working for the pool, after naming; for example by tests that change a
  // thread's privileges.
  using ThreadHook = std::function<void(bool entering)>;

  // `threads` is clamped to 1..32. Fails with the system's reason when the
  // pool cannot be set up.
  static Result<std::unique_ptr<ScanPool>, std::string> start(unsigned threads, std::string label = "scan",
                                                              ThreadHook hook = {});
  ~ScanPool();
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  unsigned threads() const { return threads_; }

  // Runs `work` on one of the pool's threads and waits for it. An exception
  // thrown by `work` is rethrown here.
  void run(const std::function<void()>& work);

 private:
  struct Impl;
  ScanPool(unsigned threads, std::unique_ptr<Impl> impl);
  unsigned threads_;
  std::unique_ptr<Impl> impl_;
};

// The index of the calling thread among the pool's threads (0..n-1). Only
// meaningful on a pool thread; -1 when the thread has never used oneTBB.
int pool_thread_index();

}  // namespace vellamir::scan
