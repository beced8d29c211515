// A desktop notification when a scheduled run is held or fails, so the
// user hears of it with the window closed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/outside_runs.h"

namespace vellamir::cli {

struct DesktopNotice {
  std::string project_id;
  std::string title;  // names the project
  std::string body;   // the reason in words
};

// Only a scheduled run that was held or failed notifies; a skipped run is
// quiet by design, and a run by hand has its terminal.
std::optional<DesktopNotice> notice_for(const OutsideRun& run, std::string_view project_id,
                                        std::string_view project_name);

using DesktopNotifier = std::function<void(const DesktopNotice&)>;

// How long a clickable notice keeps the run waiting for the click.
inline constexpr unsigned kNoticeWaitSeconds = 600;

// Shows the notice through the desktop's notification service (the session
// bus's org.freedesktop.Notifications). When the service lets it be clicked,
// waits until it is clicked, closed or kNoticeWaitSeconds have passed; a
// click starts the window (`vellamir` beside this program, else on the
// search path) with `--project ID`. No bus or no service: nothing, and no
// error; the run's record already says what happened.
void send_desktop_notice(const DesktopNotice& notice);

}  // namespace vellamir::cli
