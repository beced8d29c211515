// `vellamir-cli rpc`: the dispatcher over JSON lines, for testing the core
// from any language.
//
// Request, one per line:  {"id": N, "cmd": NAME, "args": {...}}
// Answer, one per line:   {"id": N, "ok": VALUE} or {"id": N, "err": MESSAGE}
// Event, one per line:    {"event": NAME, "payload": {...}}
//
// Requests run concurrently exactly as the window shell runs them: short
// commands are answered before the next line is read, bodies run on the
// blocking pool. Every answer and event is written as one whole line,
// exactly once, in the order they happen.
#pragma once

#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "lib/dispatcher.h"

namespace vellamir::cli {

class RpcSession {
 public:
  using DispatcherFactory = std::function<std::unique_ptr<Dispatcher>(EventSink)>;

  RpcSession(std::ostream& out, const DispatcherFactory& make_dispatcher);
  ~RpcSession();

  // Reads requests until end of input, then waits until every answer is
  // written.
  void run(std::istream& in);
  // Handles one request line (exposed for tests).
  void handle_line(const std::string& line);
  void wait_idle();

 private:
  void write_line(const std::string& text);
  void answer(nlohmann::ordered_json id, CommandOutcome outcome);

  std::ostream& out_;
  std::mutex write_mutex_;
  std::mutex pending_mutex_;
  std::condition_variable pending_done_;
  size_t pending_ = 0;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace vellamir::cli
