// What the window smoke test and its tour share: a screenshot of the window
// as the X server shows it, and the report file the test reads.
#pragma once

#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace vellamir::shell {

// Saves the window as a PNG at `path`. Answers {path, saved, width, height,
// colours} (the number of distinct colours: a blank window has a handful),
// with "error" when the window could not be read or the file not written.
nlohmann::ordered_json save_window_screenshot(GtkWindow* window, const std::string& path);

// Writes `report` to `path` (through a temporary file, so a reader never
// sees half of it) as one level of "/json/pointer": value lines, easy to
// read from a shell.
void write_flat_report(const std::string& path, const nlohmann::ordered_json& report);

}  // namespace vellamir::shell
