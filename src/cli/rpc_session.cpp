/*
 * Turns request lines into dispatcher calls and writes answers and events back as JSON lines.
 * handle_line parses one line, counts it as pending and hands it to the dispatcher, whose callback
 * writes the answer and lowers the count. One mutex guards the output and another the count, so
 * waiting for idle does not hold up writers.
 */
#include "cli/rpc_session.h"

#include <istream>
#include <ostream>

#include "lib/request.h"

namespace vellamir::cli {

using nlohmann::ordered_json;

RpcSession::RpcSession(std::ostream& out, const DispatcherFactory& make_dispatcher) : out_(out) {
  dispatcher_ = make_dispatcher([this](const std::string& name, const ordered_json& payload) {
    ordered_json line;
    line["event"] = name;
    line["payload"] = payload;
    write_line(to_json_text(line));
  });
}

// The callbacks capture `this`, so the count must reach zero and the dispatcher must go while the
// mutexes and the stream reference still exist.
RpcSession::~RpcSession() {
  wait_idle();
  dispatcher_.reset();
}

void RpcSession::write_line(const std::string& text) {
  std::lock_guard lock(write_mutex_);
  out_ << text << '\n';
  out_.flush();
}

void RpcSession::answer(ordered_json id, CommandOutcome outcome) {
  ordered_json line;
  line["id"] = std::move(id);
  if (outcome.ok) {
    line["ok"] = std::move(outcome.value);
  } else {
    line["err"] = std::move(outcome.error);
  }
  write_line(to_json_text(line));
}

void RpcSession::handle_line(const std::string& raw) {
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;

  auto read = read_request(line);
  if (!read) {
    answer(std::move(read.error().id), CommandOutcome::failure(std::move(read.error().message)));
    return;
  }
  auto& request = read.value();
  {
    // Counted before the call, because the callback may run before call() returns and would then
    // take the unsigned count below zero.
    std::lock_guard lock(pending_mutex_);
    ++pending_;
  }
  dispatcher_->call(request.cmd, request.args, [this, id = std::move(request.id)](CommandOutcome outcome) mutable {
    // Written before the count drops, so once wait_idle sees zero, every counted answer is out.
    answer(std::move(id), std::move(outcome));
    std::lock_guard lock(pending_mutex_);
    --pending_;
    pending_done_.notify_all();
  });
}

void RpcSession::wait_idle() {
  std::unique_lock lock(pending_mutex_);
  pending_done_.wait(lock, [this] { return pending_ == 0; });
}

void RpcSession::run(std::istream& in) {
  // A stream tied to the output flushes it before every read, here on the
  // reading thread and outside the write lock, while workers write
  // answers: lines came out twice, merged or lost. Only write_line touches
  // the output.
  std::ostream* tied = in.tie(nullptr);
  std::string line;
  while (std::getline(in, line)) handle_line(line);
  wait_idle();
  in.tie(tied);
}

}  // namespace vellamir::cli
