/*
 * Runs a test's function in a forked child that ends through _exit once the function returns, so
 * the child neither goes on with the tests after it nor runs the test runner's exit handlers.
 */
#include "testing/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vellamir::testing {

int run_in_child(const std::function<void()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

BackgroundChild::BackgroundChild(const std::function<void()>& body) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    body();
    ::_exit(0);
  }
}

BackgroundChild::~BackgroundChild() { kill_hard(); }

void BackgroundChild::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once the pid is cleared, a second call (the destructor's, after the test's own) does nothing
  // and cannot signal a later process that got the same number.
  pid_ = -1;
}

void end_child(int code) { ::_exit(code); }

}  // namespace vellamir::testing
