// A test hook for the window smoke test, active only when the environment
// names a report file (VELLAMIR_SMOKE_REPORT). Once the page has loaded the
// running app:
//   - calls the core through the real page bridge (a short command, a
//     blocking one, a refused one, and a scan of the folders "scan-source"
//     and "scan-target" beside the report, whose progress events must arrive
//     before its answer) and reads the page's title, text, fonts and whether
//     local storage works under the custom scheme; the page's confirm and
//     alert prompts are answered OK here and recorded; whether the page was
//     dark when its document had been parsed (the stored theme hint);
//   - records the window's size and position and the screen's size;
//   - takes a screenshot of the window from the X server into
//     VELLAMIR_SMOKE_SCREENSHOT (PNG) and counts its colours;
//   - asks GTK to shrink the window to 100 x 100 and records the size it got;
//   - writes all of it to the report file: one JSON object of
//     "/json/pointer": value pairs;
//   - then closes the window as the window manager would (delete event) once
//     the file "<report>.close" appears, so the test can inspect the live
//     window from outside first.
#pragma once

#include <string>

#include "shell/app_window_gtk.h"

namespace vellamir::shell {

void install_smoke_hook(AppWindow& window, std::string report_path, std::string screenshot_path);

}  // namespace vellamir::shell
