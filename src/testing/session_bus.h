// A private D-Bus session bus for one test (dbus-daemon), so nothing a test
// sends reaches the desktop of whoever runs it.
#pragma once

#include <string>

namespace vellamir::testing {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();  // ends the daemon
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // The bus's address; "" when it could not start (see problem()).
  const std::string& address() const { return address_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string address_;
  std::string problem_;
  int pid_ = -1;
};

}  // namespace vellamir::testing
