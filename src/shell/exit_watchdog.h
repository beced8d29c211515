// Ends the process after a grace period, for shutdowns that wait on work
// which may never finish (a scan of a hung network share).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace vellamir::shell {

inline void exit_after(std::chrono::seconds grace, const char* message) {
  std::thread([grace, message] {
    std::this_thread::sleep_for(grace);
    std::fprintf(stderr, "%s\n", message);
    _exit(0);
  }).detach();
}

}  // namespace vellamir::shell
