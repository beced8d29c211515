// Running part of a test in a child process, for a crash that must really
// end a process.
#pragma once

#include <functional>

namespace vellamir::testing {

// Runs `body` in a forked child and returns its exit code (-1 when it was
// killed by a signal). A body that returns exits with 0.
int run_in_child(const std::function<void()>& body);

// A forked child that runs `body` while the test goes on, for a process
// that must be killed mid-way. The destructor kills it (SIGKILL) and reaps
// it when the test has not.
class BackgroundChild {
 public:
  explicit BackgroundChild(const std::function<void()>& body);
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  // kill -9, and wait until it is gone.
  void kill_hard();

 private:
  int pid_ = -1;
};

// Ends the child at once with `code`: no destructors, no buffers flushed.
[[noreturn]] void end_child(int code);

}  // namespace vellamir::testing
