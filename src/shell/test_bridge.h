// vellamir-test-bridge: the embedded interface, the core's dispatcher and
// scripted shell services over loopback HTTP, so the page can be tested in
// an ordinary browser against the real core. Development and tests only.
//
//   GET  / , /index.html, /assets/*   the embedded files
//   POST /api/call     {"cmd": NAME, "args": {...}} -> {"ok": VALUE} | {"err": MESSAGE}
//   GET  /api/events   Server-Sent Events: "event: NAME" / "data: JSON"
//   POST /api/test/dialogs   queue folder-picker, confirm and shutdown answers
//   GET  /api/test/dialogs   what the page asked (ScriptedShell::report)
//   POST /api/test/updater   give the updater a test endpoint and public key
//   GET  /api/test/updater   the installs and restarts it recorded (TestUpdater)
//   POST /api/test/drive     {"flushDelayMs": N}: every flush of a target first waits N ms
//
// Every request needs the token (query "token", header X-Vellamir-Token or
// the cookie vellamir_token set with index.html), a Host of
// 127.0.0.1:PORT or localhost:PORT, and an Origin, when sent, of
// http://127.0.0.1:PORT or http://localhost:PORT; anything else gets 403.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/dispatcher.h"
#include "shell/asset_table.h"
#include "shell/scripted_shell.h"

namespace vellamir::shell {

inline constexpr const char* kTestBridgeVersion = "test-bridge 0.1.0";

// 32 random hexadecimal digits from the system's random source.
std::string random_token();

// The core dispatcher with the scripted shell services, as the bridge
// serves it by default.
std::unique_ptr<Dispatcher> make_bridge_dispatcher(EventSink events, const ScriptedShell& shell);

class TestBridge {
 public:
  using DispatcherFactory = std::function<std::unique_ptr<Dispatcher>(EventSink)>;

  TestBridge(const AssetTable& assets, std::shared_ptr<ScriptedShell> shell, const DispatcherFactory& make_dispatcher,
             std::string token);
  ~TestBridge();  // stops
  TestBridge(const TestBridge&) = delete;
  TestBridge& operator=(const TestBridge&) = delete;

  // Binds 127.0.0.1 on a free port chosen by the system and serves on
  // threads of its own. False when no port could be bound.
  bool start();
  // Ends open event streams, stops serving and waits for running requests.
  void stop();

  int port() const;
  const std::string& token() const;
  // http://127.0.0.1:PORT/?token=TOKEN
  std::string url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vellamir::shell
