// Threads for work that may wait on the disk or on a process: command
// bodies run here so that no transport thread ever blocks.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vellamir {

// Grows on demand up to a limit, reuses idle threads, and runs queued work
// in order when every thread is busy. The destructor finishes queued work.
class BlockingPool {
 public:
  explicit BlockingPool(size_t max_threads = 64);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(std::function<void()> work);

 private:
  void worker_loop();

  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace vellamir
