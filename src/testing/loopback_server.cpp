/*
 * Answers HTTP GET requests on a background thread from a table of handlers keyed by exact path.
 * One catch-all pattern receives each GET, records it and looks up its handler under mutex_, so
 * routes can change while the server runs. The canned answers are handlers stored through route().
 * Shutdown has a fixed order: wake the hanging handlers, stop the accept loop, then join the
 * thread.
 */
#include "testing/loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace vellamir::testing {

LoopbackServer::LoopbackServer() {
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req.path);
      last_user_agent_ = req.get_header_value("User-Agent");
      auto it = routes_.find(req.path);
      if (it != routes_.end()) handler = it->second;
    }
    if (!handler) {
      res.status = 404;
      res.set_content("Not found.", "text/plain");
      return;
    }
    // Runs on a copy and without mutex_: hang()'s handler locks mutex_ itself and would deadlock
    // here, and route() may replace the map entry meanwhile.
    handler(req, res);
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the loopback test server cannot bind 127.0.0.1");
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    // Also reached when listening fails, so the constructor's wait ends instead of spinning
    // forever.
    listen_returned_ = true;
  });
  // stop() does nothing before the accept loop runs.
  while (!server_.is_running() && !listen_returned_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under mutex_ so that a handler between testing stopping_ and going to sleep cannot miss
    // the notification.
    stopping_ = true;
  }
  released_.notify_all();
  server_.stop();
  thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::route(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

void LoopbackServer::answer(const std::string& path, int status, const std::string& body, const std::string& type) {
  route(path, [status, body, type](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    if (!body.empty()) res.set_content(body, type);
  });
}

void LoopbackServer::cut_off(const std::string& path, const std::string& content, size_t sent) {
  route(path, [content, sent](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(content.size(), "application/octet-stream",
                             [content, sent](size_t offset, size_t, httplib::DataSink& sink) {
                               // With six bytes of content and sent = 2, the first call writes two
                               // bytes at offset 0 and the next, at offset 2, returns false.
                               if (offset >= sent) return false;  // drops the connection
                               sink.write(content.data() + offset, sent - offset);
                               return true;
                             });
  });
}

void LoopbackServer::hang(const std::string& path) {
  route(path, [this](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    // Waiting releases mutex_, so other requests are still served. A request that arrives after
    // stopping_ is set passes straight through.
    released_.wait(lock, [this] { return stopping_; });
    res.status = 503;
  });
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string LoopbackServer::last_user_agent() const {
  std::lock_guard lock(mutex_);
  return last_user_agent_;
}

}  // namespace vellamir::testing
