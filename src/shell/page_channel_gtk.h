// The page's end of the bridge in the window: calls posted by the page go
// to the dispatcher; answers and events come back as scripts run in the
// page, on the main thread, in the order they were produced.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <webkit2/webkit2.h>

#include "lib/dispatcher.h"

namespace vellamir::shell {

class PageChannel : public std::enable_shared_from_this<PageChannel> {
 public:
  static std::shared_ptr<PageChannel> create() { return std::shared_ptr<PageChannel>(new PageChannel()); }

  // For the dispatcher: sends an event to the page. Any thread; events
  // before attach() or after detach() are dropped (there is no page).
  EventSink event_sink();

  // Main thread.
  void attach(WebKitWebView* view, Dispatcher* dispatcher);
  void detach();
  // A new document replaced the page: answers to the old one's calls are
  // dropped, since its ids may be reused by the new one.
  void page_committed();
  // One message from the "vellamir" handler: {"id", "cmd", "args"}.
  void handle_message(const std::string& text);

 private:
  PageChannel() = default;
  static constexpr uint64_t kAnyPage = 0;

  void post(uint64_t page, std::string script);  // any thread
  void drain();                                  // main thread

  std::mutex mutex_;
  std::deque<std::pair<uint64_t, std::string>> outbox_;
  bool drain_posted_ = false;

  std::atomic<uint64_t> page_{1};
  WebKitWebView* view_ = nullptr;  // main thread only
  Dispatcher* dispatcher_ = nullptr;
};

}  // namespace vellamir::shell
