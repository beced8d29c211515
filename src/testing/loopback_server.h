// An HTTP server on 127.0.0.1 for tests of network clients: routes can be
// changed while it runs, every request is recorded, and a route may hang
// until the server stops or cut its answer short.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vellamir::testing {

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  LoopbackServer();   // listening on a free port when constructed
  ~LoopbackServer();  // releases hanging routes, then stops

  // "http://127.0.0.1:PORT" + path
  std::string url(const std::string& path) const;

  // GET `path` runs `handler`; unknown paths answer 404.
  void route(const std::string& path, Handler handler);
  // GET `path` answers `status` with `body`.
  void answer(const std::string& path, int status, const std::string& body,
              const std::string& type = "application/json");
  // GET `path` sends headers announcing `content`'s full length, then only
  // its first `sent` bytes, and closes the connection.
  void cut_off(const std::string& path, const std::string& content, size_t sent);
  // GET `path` never answers (until the server stops).
  void hang(const std::string& path);

  // The paths asked for so far, in order.
  std::vector<std::string> requests() const;
  // The User-Agent of the last request.
  std::string last_user_agent() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::map<std::string, Handler> routes_;
  std::vector<std::string> requests_;
  std::string last_user_agent_;
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> listen_returned_{false};
  int port_ = 0;
};

}  // namespace vellamir::testing
