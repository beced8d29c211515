#include "shell/page_channel_gtk.h"

#include <cstdio>

#include "shell/main_thread_gtk.h"
#include "shell/navigation_rules.h"
#include "shell/page_scripts.h"
#include "shell/permissions.h"

namespace vellamir::shell {

EventSink PageChannel::event_sink() {
  std::weak_ptr<PageChannel> weak = weak_from_this();
  return [weak](const std::string& name, const nlohmann::ordered_json& payload) {
    if (auto self = weak.lock()) self->post(kAnyPage, event_script(name, payload));
  };
}

void PageChannel::attach(WebKitWebView* view, Dispatcher* dispatcher) {
  view_ = view;
  dispatcher_ = dispatcher;
}

void PageChannel::detach() {
  view_ = nullptr;
  dispatcher_ = nullptr;
}

void PageChannel::page_committed() { page_.fetch_add(1); }

void PageChannel::handle_message(const std::string& text) {
  if (view_ == nullptr || dispatcher_ == nullptr) return;
  // Only the app's own page may call; the window never shows another, but
  // a frame of foreign content must not reach the core either way.
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !is_app_uri(uri)) {
    std::fprintf(stderr, "vellamir: refused a call from %s\n", uri ? uri : "an unknown page");
    return;
  }
  auto parsed = parse_page_request(text);
  if (!parsed) {
    std::fprintf(stderr, "vellamir: ignored %s from the page\n", parsed.error().c_str());
    return;
  }
  auto& request = parsed.value();
  const uint64_t page = page_.load();
  if (!page_may_call(request.cmd)) {
    post(page, resolve_script(request.id, CommandOutcome::failure(refusal_message(request.cmd))));
    return;
  }
  // Short commands complete inside call(), here on the main thread; bodies
  // complete on a blocking worker. Both answers go through the outbox so
  // they keep their place among the events.
  std::weak_ptr<PageChannel> weak = weak_from_this();
  dispatcher_->call(request.cmd, request.args, [weak, page, id = request.id](CommandOutcome outcome) {
    if (auto self = weak.lock()) self->post(page, resolve_script(id, outcome));
  });
}

void PageChannel::post(uint64_t page, std::string script) {
  std::lock_guard lock(mutex_);
  outbox_.emplace_back(page, std::move(script));
  if (drain_posted_) return;
  drain_posted_ = true;
  post_to_main([self = shared_from_this()] { self->drain(); });
}

void PageChannel::drain() {
  std::deque<std::pair<uint64_t, std::string>> items;
  {
    std::lock_guard lock(mutex_);
    items.swap(outbox_);
    drain_posted_ = false;
  }
  if (view_ == nullptr) return;
  const uint64_t current = page_.load();
  std::string script;
  for (auto& [page, text] : items) {
    if (page == kAnyPage || page == current) script += text;
  }
  if (script.empty()) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace vellamir::shell
