/*
 * Starts a forked dbus-daemon, takes its address and process id from its output and ends it by
 * that id; each failure path leaves address_ empty and explains itself in problem_.
 */
#include "testing/session_bus.h"

#include <signal.h>

#include <sstream>

#include "fsutil/process.h"

namespace vellamir::testing {

PrivateSessionBus::PrivateSessionBus() {
  const std::string daemon = fs::find_on_search_path("dbus-daemon");
  if (daemon.empty()) {
    problem_ = "dbus-daemon is not installed";
    return;
  }
  // The daemon forks once it listens, after printing where and who it is.
  auto ran = fs::run_captured(daemon, {"--session", "--fork", "--print-address=1", "--print-pid=1"});
  if (!ran.ok() || ran->code != 0) {
    problem_ = "dbus-daemon did not start: " + (ran.ok() ? ran->err : ran.error().text());
    return;
  }
  std::istringstream lines(ran->out);
  std::string address;
  std::getline(lines, address);
  // The id follows on the second line; if it cannot be read, pid_ ends up at 0 or below.
  lines >> pid_;
  if (address.empty() || pid_ <= 0) {
    problem_ = "dbus-daemon printed no address: " + ran->out;
    pid_ = -1;
    return;
  }
  address_ = address;
}

PrivateSessionBus::~PrivateSessionBus() {
  // kill() with 0 or a negative id would signal whole groups of processes, so only a real id gets
  // through.
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

}  // namespace vellamir::testing
