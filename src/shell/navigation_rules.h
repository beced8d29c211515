// Where the window may go. The page lives at vellamir://app/ and never
// leaves it; links to the web, mail and phone that the user opens in a new
// window or with Ctrl or Shift go to the desktop's default handler instead.
#pragma once

#include <string>
#include <string_view>

namespace vellamir::shell {

inline constexpr std::string_view kAppOrigin = "vellamir://app";
inline constexpr std::string_view kAppIndexUri = "vellamir://app/index.html";

// True for addresses of the app's own origin.
bool is_app_uri(std::string_view uri);

struct NavigationRequest {
  std::string uri;
  bool new_window = false;    // target _blank (own or the page's base target), window.open
  bool link_click = false;    // the user clicked a link
  unsigned mouse_button = 0;  // 1 primary, 2 middle, 3 secondary, 0 none
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
};

enum class NavigationVerdict {
  kAllow,          // stays in the window
  kRefuse,         // nothing happens
  kOpenInBrowser,  // handed to the default handler; the window stays
};

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace vellamir::shell
