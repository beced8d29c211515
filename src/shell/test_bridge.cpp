#include "shell/test_bridge.h"

#include "lib/shutdown.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <random>
#include <thread>

#include <httplib.h>

#include "base/json_input.h"
#include "fsutil/fault_injection.h"
#include "lib/core.h"
#include "lib/request.h"
#include "shell/permissions.h"
#include "shell/shell_services.h"

namespace vellamir::shell {

namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr const char* kTokenCookie = "vellamir_token";
constexpr const char* kTokenHeader = "X-Vellamir-Token";
constexpr auto kKeepAliveInterval = 5s;

// Event streams: every subscriber gets every event in the order they were
// published.
class EventHub {
 public:
  // Has no lock of its own: the hub's mutex guards the queue.
  struct Subscriber {
    std::deque<std::string> chunks;
  };

  // The blank line ends one event, so name scan-progress with payload {"n":0} becomes "event:
  // scan-progress", "data: {"n":0}" and an empty line. The text is built before the lock is taken.
  // Appending to all queues under one lock gives concurrent publishers the same order on each
  // stream; with no subscriber the event is dropped.
  void publish(const std::string& name, const json& payload) {
    std::string chunk = "event: " + name + "\ndata: " + to_json_text(payload) + "\n\n";
    {
      std::lock_guard lock(mutex_);
      for (auto& s : subscribers_) s->chunks.push_back(chunk);
    }
    // All streams share one condition variable, so each has to wake and look at its own queue.
    changed_.notify_all();
  }

  // The queue starts empty: events published earlier are not replayed.
  std::shared_ptr<Subscriber> subscribe() {
    auto s = std::make_shared<Subscriber>();
    std::lock_guard lock(mutex_);
    subscribers_.push_back(s);
    return s;
  }

  void unsubscribe(const std::shared_ptr<Subscriber>& s) {
    std::lock_guard lock(mutex_);
    subscribers_.remove(s);
  }

  // The subscriber's pending events ("" after a quiet interval), or nothing
  // once the hub is closing.
  std::optional<std::string> next(const std::shared_ptr<Subscriber>& s) {
    std::unique_lock lock(mutex_);
    // A timeout is not told apart here; it simply leaves the queue empty and so yields "".
    changed_.wait_for(lock, kKeepAliveInterval, [&] { return closing_ || !s->chunks.empty(); });
    // Closing wins over pending events, which are then dropped.
    if (closing_) return std::nullopt;
    std::string out;
    // Several events may leave in one write; the blank line ending each keeps them apart.
    while (!s->chunks.empty()) {
      out += s->chunks.front();
      s->chunks.pop_front();
    }
    return out;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
  // Never cleared again, so a stream opened after close() ends right after its greeting.
  bool closing_ = false;
};

// Compares in time independent of where the texts differ.
bool same_secret(const std::string& a, const std::string& b) {
  // The loop indexes both texts by the size of a, so the sizes must match first.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are only ever added: '0' against '1' sets the lowest bit, and no later equal
  // character can clear it.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Returns the first match, or "" when there is none. In "a=b; vellamir_token=X" the pair a=b
// fails, the space after the semicolon is dropped, and X is returned. Matching the name together
// with "=" keeps a longer name such as vellamir_token2 from matching.
std::string cookie_value(const httplib::Request& req, const std::string& name) {
  for (size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    const std::string value = req.get_header_value("Cookie", i);
    std::string_view header = value;
    while (!header.empty()) {
      size_t end = header.find(';');
      std::string_view pair = header.substr(0, end);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      if (pair.starts_with(name + "=")) return std::string(pair.substr(name.size() + 1));
      if (end == std::string_view::npos) break;
      header.remove_prefix(end + 1);
    }
  }
  return {};
}

void send_json(httplib::Response& res, const json& value, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(to_json_text(value), "application/json");
}

// The sentence, and the failure's kind when it has one.
json error_body(const std::string& message, const std::string& kind = {}) {
  json body;
  // The ordered JSON type keeps insertion order, so err comes before kind in the answer's text.
  body["err"] = message;
  if (!kind.empty()) body["kind"] = kind;
  return body;
}

}  // namespace

// Four 32-bit words of four bytes give 4 * 4 * 2 = 32 digits. The lowest four bits are written
// first, so the word 0x12345678 becomes "87654321"; for a random token the order does not matter.
std::string random_token() {
  std::random_device source;
  std::string token;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    uint32_t word = source();
    for (int j = 0; j < 4; ++j) {
      token.push_back(kHex[(word >> (j * 8)) & 0xf]);
      token.push_back(kHex[(word >> (j * 8 + 4)) & 0xf]);
    }
  }
  return token;
}

std::unique_ptr<Dispatcher> make_bridge_dispatcher(EventSink events, const ScriptedShell& shell) {
  auto dispatcher = make_core_dispatcher(std::move(events));
  ShellServices services;
  services.dialogs = shell.dialogs();
  services.opener = shell.opener();
  services.updater = shell.updater();
  // A restart is only noted for the report; the callback keeps its own copy of what updater()
  // returned.
  services.restart_after_update = [updater = shell.updater()] { updater->note_restart(); };
  services.window = shell.window();
  services.theme_hint = ThemeHintFile::for_user();
  services.shell_version = kTestBridgeVersion;
  register_shell_services(*dispatcher, services);
  // Tests run as root: the bridge must never power the machine off. The
  // stand-in counts the request and answers as scripted, starting no program.
  register_shutdown_commands(*dispatcher, ShutdownProgram{"vellamir-test-shutdown", {}}, shell.shutdown_runner());
  return dispatcher;
}

// Members are destroyed in reverse order. The server's handlers use the dispatcher, and the
// dispatcher's sink and the streams use the hub through a plain pointer, so events, dispatcher and
// server must stay declared in this order.
struct TestBridge::Impl {
  // Only a reference: the table must outlive the bridge.
  const AssetTable& assets;
  std::shared_ptr<ScriptedShell> shell;
  std::string token;
  EventHub events;
  std::unique_ptr<Dispatcher> dispatcher;
  httplib::Server server;  // after the dispatcher: stops first
  std::thread listener;
  // Ends the wait in start() when the accept loop returns without ever having been seen running.
  std::atomic<bool> listen_returned{false};
  // Written before the listener thread exists and not changed while it serves, so handlers read it
  // without a lock.
  int port = 0;
  // A slow drive: every flush of a target's file system first waits this
  // long, so a test can see what the page says meanwhile. A flush under way
  // follows a new value: a test sets a long one and ends it with 0 once it
  // has seen what it came for.
  std::shared_ptr<std::atomic<int>> flush_delay_ms = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<fs::ScopedFaultHook> slow_drive;
  // Requests run on several threads; this keeps two of them from both installing the hook. The
  // delay itself is atomic.
  std::mutex slow_drive_mutex;

  std::optional<std::string> configure_drive(const json& body) {
    // A body that is not an object is treated like one without the key.
    auto delay = body.is_object() ? body.find("flushDelayMs") : body.end();
    // Negative numbers, fractions and text fail the unsigned test. The limit is checked at 64
    // bits, before the value is narrowed to int.
    if (delay == body.end() || !delay->is_number_unsigned() || delay->get<uint64_t>() > 600'000)
      return "Expected {\"flushDelayMs\": milliseconds, at most 600000}.";
    flush_delay_ms->store(delay->get<int>());
    std::lock_guard lock(slow_drive_mutex);
    if (!slow_drive) {
      slow_drive = std::make_unique<fs::ScopedFaultHook>(
          [delay_ms = flush_delay_ms](fs::FsOp op, std::string_view) -> fs::Fault {
            if (op != fs::FsOp::kFlush) return std::nullopt;
            const auto began = std::chrono::steady_clock::now();
            // The delay is read again about every 20 ms and measured from the start of the flush,
            // so storing 0 releases a waiting flush at its next turn.
            while (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(delay_ms->load()))
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return std::nullopt;
          });
    }
    return std::nullopt;
  }

  Impl(const AssetTable& a, std::shared_ptr<ScriptedShell> s, std::string t)
      : assets(a), shell(std::move(s)), token(std::move(t)) {}

  // Host, Origin and token, in that order; the first failure is the answer.
  std::optional<std::string> refusal(const httplib::Request& req) const {
    const std::string port_text = std::to_string(port);
    // A missing or repeated Host is refused too.
    if (req.get_header_value_count("Host") != 1) return "Forbidden: foreign Host.";
    std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + port_text && host != "localhost:" + port_text) return "Forbidden: foreign Host.";
    // Origin may be absent, but one that is sent must match, so the literal "null" is refused.
    if (size_t origins = req.get_header_value_count("Origin"); origins > 0) {
      std::string origin = req.get_header_value("Origin");
      if (origins != 1 || (origin != "http://127.0.0.1:" + port_text && origin != "http://localhost:" + port_text))
        return "Forbidden: foreign Origin.";
    }
    // The first source that is not empty decides: a wrong query token is refused even beside a
    // right cookie, while an empty one falls through to the header.
    std::string offered = req.get_param_value("token");
    if (offered.empty()) offered = req.get_header_value(kTokenHeader);
    if (offered.empty()) offered = cookie_value(req, kTokenCookie);
    if (offered.empty()) return "Forbidden: missing token.";
    if (!same_secret(offered, token)) return "Forbidden: wrong token.";
    return std::nullopt;
  }

  void serve_file(const httplib::Request& req, httplib::Response& res) const {
    auto asset = assets.find(req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("Not found.", "text/plain");
      return;
    }
    std::string type = asset->mime_type;
    if (is_text_mime_type(type)) type += "; charset=utf-8";
    // Both "/" and "/index.html" lead here. The cookie is set only when the query carried the
    // token; a request admitted by header or cookie gets none.
    if (asset_key(req.path) == "/index.html") {
      res.set_header("Cache-Control", "no-store");
      // The page's own requests for its assets carry no token: the cookie
      // covers them.
      if (same_secret(req.get_param_value("token"), token))
        res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
    }
    res.set_content(asset->content, type);
  }

  // Status 400 is kept for bodies that cannot be read as a request. A refused or failed command
  // answers 200 with err, so the caller tells the outcomes apart by key.
  void call(const httplib::Request& req, httplib::Response& res) {
    auto read = read_request(req.body);
    if (!read) {
      if (read.error().is_json)
        return send_json(res, error_body("Malformed request: expected {\"cmd\": NAME, \"args\": {...}}."), 400);
      return send_json(res, error_body(read.error().message), 400);
    }
    std::string cmd = std::move(read.value().cmd);
    json args = std::move(read.value().args);
    // Checked before the dispatcher sees the name, so a registered command that is not on the
    // page's list never runs.
    if (!page_may_call(cmd)) return send_json(res, error_body(refusal_message(cmd)));
    // Holds this server thread until the command ends, which is why stop() can take as long as a
    // running command.
    CommandOutcome outcome = dispatcher->call_and_wait(cmd, args);
    if (!outcome.ok) return send_json(res, error_body(outcome.error, outcome.kind));
    json answer;
    answer["ok"] = std::move(outcome.value);
    send_json(res, answer);
  }

  void stream_events(httplib::Response& res) {
    // Subscribed before the response starts, so events published in between wait in the queue and
    // follow the greeting.
    auto subscriber = events.subscribe();
    // Shared, so that the callback can set it and its copies see the same flag.
    auto greeted = std::make_shared<bool>(false);
    res.set_header("Cache-Control", "no-store");
    // httplib calls the first function again and again until it reports done or fails; each call
    // may block in next() for the keep-alive interval. The last function runs when the stream is
    // over for whatever reason; without it the hub would go on filling a queue that nobody reads.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, subscriber, greeted](size_t, httplib::DataSink& sink) {
          // The first chunk tells the client the stream is subscribed, so
          // a test knows that events it causes next will arrive.
          if (!*greeted) {
            *greeted = true;
            static const char kHello[] = ": connected\n\n";
            // The size less one leaves out the terminating zero.
            return sink.write(kHello, sizeof kHello - 1);
          }
          auto chunk = events.next(subscriber);
          if (!chunk) {
            sink.done();
            return true;
          }
          // A line starting with a colon is a comment to event stream clients. Writing one on a
          // quiet stream lets a closed connection show up as a failed write.
          if (chunk->empty()) *chunk = ": keep-alive\n\n";
          return sink.write(chunk->data(), chunk->size());
        },
        [this, subscriber](bool) { events.unsubscribe(subscriber); });
  }

  void route() {
    // An open event stream occupies one pool thread for its whole life, so the pool has to hold
    // the streams and the calls beside them. httplib takes ownership of the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_timeout(2);
    // Runs ahead of routing, so the test endpoints and the "Not found." answers are guarded as
    // well.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      auto refused = refusal(req);
      if (!refused) return httplib::Server::HandlerResponse::Unhandled;
      res.status = 403;
      res.set_content(*refused, "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/api/call", [this](const httplib::Request& req, httplib::Response& res) { call(req, res); });
    server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { stream_events(res); });
    server.Post("/api/test/dialogs", [this](const httplib::Request& req, httplib::Response& res) {
      auto body = json_input::parse(req.body);
      auto error = body ? shell->queue_answers(*body) : std::optional<std::string>("Expected a JSON object.");
      if (error) return send_json(res, error_body(*error), 400);
      send_json(res, json::object());
    });
    server.Get("/api/test/dialogs",
               [this](const httplib::Request&, httplib::Response& res) { send_json(res, shell->report()); });
    server.Post("/api/test/updater", [this](const httplib::Request& req, httplib::Response& res) {
      auto body = json_input::parse(req.body);
      auto error = body ? shell->updater()->configure(*body) : std::optional<std::string>("Expected a JSON object.");
      if (error) return send_json(res, error_body(*error), 400);
      send_json(res, json::object());
    });
    server.Get("/api/test/updater",
               [this](const httplib::Request&, httplib::Response& res) { send_json(res, shell->updater()->report()); });
    server.Post("/api/test/drive", [this](const httplib::Request& req, httplib::Response& res) {
      auto body = json_input::parse(req.body);
      auto error = body ? configure_drive(*body) : std::optional<std::string>("Expected a JSON object.");
      if (error) return send_json(res, error_body(*error), 400);
      send_json(res, json::object());
    });
    // httplib tries handlers in the order they were added. This one must follow the exact /api/
    // routes and come before the catch-all, which would look unknown /api/ paths up as files.
    server.Get("/api/.*", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("Not found.", "text/plain");
    });
    server.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) { serve_file(req, res); });
  }
};

// The sink holds a plain pointer to Impl, which stays put on the heap if shared callbacks move; it
// must not be called once the bridge is destroyed.
TestBridge::TestBridge(const AssetTable& assets, std::shared_ptr<ScriptedShell> shell,
                       const DispatcherFactory& make_dispatcher, std::string token)
    : impl_(std::make_unique<Impl>(assets, std::move(shell), std::move(token))) {
  impl_->dispatcher = make_dispatcher(
      [impl = impl_.get()](const std::string& name, const json& payload) { impl->events.publish(name, payload); });
  impl_->route();
}

// Stopping first means no handler is still using the dispatcher when it is reset.
TestBridge::~TestBridge() {
  stop();
  impl_->dispatcher.reset();  // finishes running bodies while the hub still exists
}

bool TestBridge::start() {
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) return false;
  impl_->listener = std::thread([impl = impl_.get()] {
    impl->server.listen_after_bind();
    impl->listen_returned = true;
  });
  // httplib's stop() does nothing before the accept loop runs, so a stop
  // right after start would leave the loop running forever.
  while (!impl_->server.is_running() && !impl_->listen_returned) std::this_thread::sleep_for(1ms);
  return true;
}

// The thread is not joinable before start() or after an earlier stop, so the destructor may call
// this again without effect.
void TestBridge::stop() {
  if (!impl_->listener.joinable()) return;
  // Wakes streams waiting in next() at once; otherwise the join below could sit out their
  // keep-alive interval.
  impl_->events.close();
  impl_->server.stop();
  impl_->listener.join();
}

int TestBridge::port() const { return impl_->port; }
const std::string& TestBridge::token() const { return impl_->token; }
std::string TestBridge::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

}  // namespace vellamir::shell
