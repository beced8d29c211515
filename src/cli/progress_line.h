// The live progress line of the command-line tool: one line on the
// terminal, rewritten in place from the core's progress events.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace vellamir::cli {

// "Copying 42%  1.2 GB of 3 GB  85.3 MB/s  1m 05s left  Assets/a.png",
// "Deleting 12%  60 of 500  Assets/Old", "3.2s  Writing everything to the
// drive — safe to remove it when this finishes" while the target is flushed
// (the run's elapsed time); never wider than `columns` - 1 (the current file
// loses its beginning first).
std::string sync_progress_line(const nlohmann::ordered_json& progress, size_t columns);
// "Scanning source… 12,345 entries" (then target, then comparing).
std::string scan_progress_line(const nlohmann::ordered_json& progress, size_t columns);

// Rewrites one terminal line in place; safe to call from any thread.
class LiveLine {
 public:
  LiveLine(std::ostream& out, std::function<size_t()> columns) : out_(out), columns_(std::move(columns)) {}

  size_t columns() const { return columns_(); }
  void show(const std::string& line);
  // Erases the line, leaving the cursor at its start.
  void clear();

 private:
  std::ostream& out_;
  std::function<size_t()> columns_;
  std::mutex mutex_;
  bool shown_ = false;
};

}  // namespace vellamir::cli
