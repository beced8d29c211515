// The screenshot tour of the real window, active only when the environment
// names a scenario (VELLAMIR_SMOKE_TOUR). A scenario is one JavaScript file
// holding a single array expression of steps, `{ shot: "name", async
// run(t) { ... } }`. Once the page has loaded, the hook runs the steps in
// order inside the page; after each step has resolved and the page has
// settled (its ending animations over, two frames drawn), it saves a screenshot of the window as
// "<VELLAMIR_SMOKE_SCREENSHOT>/window-<shot>.png" and counts its colours.
// When every step has run it writes the report (VELLAMIR_SMOKE_REPORT, one
// JSON object of "/json/pointer": value pairs: /steps/<i>/shot, /saved,
// /colours, /error) and closes the window, so the program ends. A step with
// `size: [width, height]` runs in a window resized to that size (GTK keeps
// it at least at the window's minimum size); later steps keep that size.
//
// `t`, the helpers a step receives (each waits or throws with a sentence):
//   t.waitFor(predicate, timeoutMs = 15000)   until predicate() is truthy
//   t.find(text, selector = "*")               the innermost element whose
//                                              text or aria-label is `text`
//   t.waitForText(text, selector)              t.find once it exists
//   t.click(textOrElement)                     a click (mouse-like)
//   t.press(key, element = activeElement)      keydown and keyup of `key`
//   t.theme("light" | "dark")                  the page's appearance
//   t.pause(ms)
#pragma once

#include <string>

#include "shell/app_window_gtk.h"

namespace vellamir::shell {

void install_window_tour(AppWindow& window, std::string scenario_path, std::string report_path,
                         std::string screenshot_dir);

}  // namespace vellamir::shell
