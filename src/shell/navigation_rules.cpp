#include "shell/navigation_rules.h"

#include "shell/shell_services.h"

namespace vellamir::shell {

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict decide_navigation(const NavigationRequest& r) {
  const bool openable = is_openable_url(r.uri);
  // A link clicked with Ctrl or Shift, whatever its target.
  if (r.link_click && (r.ctrl || r.shift) && openable) return NavigationVerdict::kOpenInBrowser;
  if (r.new_window) {
    // A plain primary click on a link that targets a new window; the window
    // itself never opens another.
    bool plain_primary = r.link_click && r.mouse_button == 1 && !r.meta && !r.alt;
    return plain_primary && openable ? NavigationVerdict::kOpenInBrowser : NavigationVerdict::kRefuse;
  }
  if (is_app_uri(r.uri)) return NavigationVerdict::kAllow;
  // Leaving the app is refused; a link the user clicked to the web, mail or
  // a phone number still reaches its handler. A file address is not taken
  // over and so is simply refused here.
  if (r.link_click && r.mouse_button == 1 && openable) return NavigationVerdict::kOpenInBrowser;
  return NavigationVerdict::kRefuse;
}

}  // namespace vellamir::shell
