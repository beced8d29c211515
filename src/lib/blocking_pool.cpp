#include "lib/blocking_pool.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vellamir {

BlockingPool::BlockingPool(size_t max_threads) : max_threads_(max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void BlockingPool::submit(std::function<void()> work) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(work));
  // An idle thread counts as idle until it has woken and taken its work, so
  // compare with everything still queued: otherwise work submitted right
  // after a long body would wait for it to end.
  if (queue_.size() > idle_ && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { worker_loop(); });
    } catch (const std::system_error& e) {
      // Without a worker the command could never answer.
      std::fprintf(stderr, "vellamir: fatal: cannot start a worker thread: %s\n", e.what());
      std::abort();
    }
    return;
  }
  lock.unlock();
  wake_.notify_one();
}

void BlockingPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) return;
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      continue;
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace vellamir
