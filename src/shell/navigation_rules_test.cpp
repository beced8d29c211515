/*
 * Runs a table of navigation requests through decide_navigation and compares each verdict with the
 * expected one. Rows are built in layers: click() makes a primary-button link click, blank() turns
 * it into one that wants a new window, and with() changes single fields. Neighbouring rows often
 * differ in one field, which shows the input that flips the verdict.
 */
#include "shell/navigation_rules.h"

#include <gtest/gtest.h>

namespace vellamir::shell {
namespace {

using V = NavigationVerdict;

TEST(NavigationRules, KeepsThePageInsideTheAppAndHandsLinksToTheDesktop) {
  struct Case {
    const char* name;
    NavigationRequest request;
    V verdict;
  };
  auto click = [](const char* uri) {
    NavigationRequest r;
    r.uri = uri;
    r.link_click = true;
    r.mouse_button = 1;
    return r;
  };
  // Takes the request by value and returns the changed copy, so calls can nest inside the table's
  // initializers.
  auto with = [](NavigationRequest r, auto change) {
    change(r);
    return r;
  };
  auto blank = [&](const char* uri) { return with(click(uri), [](auto& r) { r.new_window = true; }); };
  const Case cases[] = {
      {"app page load", {.uri = "vellamir://app/index.html"}, V::kAllow},
      {"app link", click("vellamir://app/index.html#settings"), V::kAllow},
      {"app origin alone", {.uri = "vellamir://app"}, V::kAllow},
      {"other host of the scheme", {.uri = "vellamir://apple/index.html"}, V::kRefuse},
      {"script navigates away", {.uri = "https://example.com/"}, V::kRefuse},
      {"redirect to file", {.uri = "file:///etc/passwd"}, V::kRefuse},
      {"plain link to the web", click("https://example.com/"), V::kOpenInBrowser},
      {"plain link to mail", click("mailto:team@example.com"), V::kOpenInBrowser},
      {"plain link to a file", click("file:///home/user/report.txt"), V::kRefuse},
      {"target _blank https", blank("https://example.com/docs"), V::kOpenInBrowser},
      {"target _blank http", blank("http://example.com/"), V::kOpenInBrowser},
      {"target _blank tel", blank("tel:+49301234567"), V::kOpenInBrowser},
      {"target _blank upper-case scheme", blank("HTTPS://example.com/"), V::kOpenInBrowser},
      {"target _blank file", blank("file:///home/user/report.txt"), V::kRefuse},
      {"target _blank javascript", blank("javascript:alert(1)"), V::kRefuse},
      {"target _blank app page", blank("vellamir://app/index.html"), V::kRefuse},
      {"target _blank with Alt", with(blank("https://example.com/"), [](auto& r) { r.alt = true; }), V::kRefuse},
      {"target _blank with Meta", with(blank("https://example.com/"), [](auto& r) { r.meta = true; }), V::kRefuse},
      {"target _blank middle button", with(blank("https://example.com/"), [](auto& r) { r.mouse_button = 2; }),
       V::kRefuse},
      {"window.open from a script", {.uri = "https://example.com/", .new_window = true}, V::kRefuse},
      {"Ctrl-click https", with(click("https://example.com/"), [](auto& r) { r.ctrl = true; }), V::kOpenInBrowser},
      {"Shift-click mailto", with(click("mailto:a@b.c"), [](auto& r) { r.shift = true; }), V::kOpenInBrowser},
      {"Ctrl-click _blank with middle button",
       with(blank("https://example.com/"),
            [](auto& r) {
              // Ctrl decides this row: the same _blank link with button 2 but without Ctrl is
              // refused further up.
              r.ctrl = true;
              r.mouse_button = 2;
            }),
       V::kOpenInBrowser},
      {"Ctrl-click file", with(click("file:///tmp/x"), [](auto& r) { r.ctrl = true; }), V::kRefuse},
      {"Ctrl-click app page", with(click("vellamir://app/index.html"), [](auto& r) { r.ctrl = true; }), V::kAllow},
      {"link without address", click("https:"), V::kRefuse},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong row by its name.
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.request), c.verdict) << c.name;
}

}  // namespace
}  // namespace vellamir::shell
