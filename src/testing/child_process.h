// Running part of a test in a child process, for a crash that must really
// end a process.
#pragma once

#include <functional>

namespace vellamir::testing {

// Runs `body` in a forked child and returns its exit code (-1 when it was
// killed by a signal). A body that returns exits with 0.
int run_in_child(const std::function<void()>& body);

// Ends the child at once with `code`: no destructors, no buffers flushed.
[[noreturn]] void end_child(int code);

}  // namespace vellamir::testing
