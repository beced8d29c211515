#include "cli/rpc_session.h"

#include <istream>
#include <ostream>

#include "scan/json_input.h"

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

RpcSession::~RpcSession() {
  wait_idle();
  dispatcher_.reset();
}

void RpcSession::write_line(const std::string& text) {
  std::lock_guard lock(write_mutex_);
  out_ << text << '\n';
  out_.flush();
}

void RpcSession::answer(const ordered_json& id, const CommandOutcome& outcome) {
  ordered_json line;
  line["id"] = id;
  if (outcome.ok) {
    line["ok"] = outcome.value;
  } else {
    line["err"] = outcome.error;
  }
  write_line(to_json_text(line));
}

void RpcSession::handle_line(const std::string& raw) {
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;

  std::string parse_error;
  auto request = json_input::parse(line, &parse_error);
  if (!request) {
    answer(nullptr, CommandOutcome::failure("Malformed request: not valid JSON."));
    return;
  }
  ordered_json id = nullptr;
  if (request->is_object() && request->contains("id")) id = json_input::without_duplicate_marks(request->at("id"));
  if (!request->is_object() || !request->contains("cmd") || !request->at("cmd").is_string()) {
    answer(id, CommandOutcome::failure("Malformed request: expected {\"id\", \"cmd\", \"args\"}."));
    return;
  }
  ordered_json args = request->contains("args") ? request->at("args") : ordered_json::object();
  {
    std::lock_guard lock(pending_mutex_);
    ++pending_;
  }
  dispatcher_->call(request->at("cmd").get<std::string>(), args, [this, id](CommandOutcome outcome) {
    answer(id, outcome);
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
  std::string line;
  while (std::getline(in, line)) handle_line(line);
  wait_idle();
}

}  // namespace vellamir::cli
