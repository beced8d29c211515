// vellamir-test-bridge: serves the interface and the core over loopback
// HTTP for browser tests and interface development. Never installed.
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "shell/asset_table.h"
#include "shell/exit_watchdog.h"
#include "shell/scripted_shell.h"
#include "shell/test_bridge.h"

namespace {

const char kHelp[] =
    "Usage: vellamir-test-bridge\n"
    "\n"
    "Serves the embedded interface and the core's commands on 127.0.0.1 at a\n"
    "random port with a random token, and prints one line:\n"
    "  VELLAMIR_BRIDGE_URL=http://127.0.0.1:PORT/?token=TOKEN\n"
    "Runs until interrupted (SIGINT or SIGTERM). Dialogs are scripted through\n"
    "/api/test/dialogs. For development and tests only.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace vellamir::shell;
  if (argc > 1) {
    bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(kHelp, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  // Blocked before any thread starts, so every thread inherits the mask
  // and only the wait below receives the signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  if (kEmbeddedAssetsArePlaceholder)
    std::fprintf(stderr, "vellamir-test-bridge: the interface was not built; serving a placeholder page\n");
  auto shell = std::make_shared<ScriptedShell>();
  TestBridge bridge(
      AssetTable::embedded(), shell,
      [&shell](vellamir::EventSink events) { return make_bridge_dispatcher(std::move(events), *shell); },
      random_token());
  if (!bridge.start()) {
    std::fprintf(stderr, "vellamir-test-bridge: cannot listen on 127.0.0.1: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("VELLAMIR_BRIDGE_URL=%s\n", bridge.url().c_str());
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  // A command still running (a long scan) must not keep the process alive.
  exit_after(std::chrono::seconds(5), "vellamir-test-bridge: requests still running; exiting anyway");
  shell->updater()->stop_downloads();  // a stalled download would outlast the grace period
  bridge.stop();
  return 0;
}
