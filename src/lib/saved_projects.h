// The window's saved projects, read for a run outside the window. The
// settings file belongs to the window: this reads it and never writes it,
// not even to repair or migrate it. Each record is repaired in memory the
// way the window repairs it when it loads the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "lib/project_schedule.h"
#include "scan/sync_scope.h"

namespace vellamir {

struct SavedProject {
  std::string id;  // "" when the record has none (found by name only)
  std::string name;
  std::optional<std::string> source;
  std::optional<std::string> target;
  scan::SyncScope scope;
  bool target_ack = false;
  bool keep = true;
  ProjectSchedule schedule;
};

struct SavedSettings {
  std::string path;  // the file read
  std::vector<SavedProject> projects;
  std::optional<int64_t> threads;  // the `threads` argument: none lets the core decide
  uint32_t keep_runs = 0;
  uint32_t keep_days = 0;
};

// The name the window shows: the name, else the source folder's name, else
// "Untitled project".
std::string display_name(const SavedProject& project);

// Reads the settings file at `path`. A missing file is an empty list; a
// file that is not one JSON object, or whose project list is not a list,
// is an error saying the file is damaged and was left as it is.
Result<SavedSettings, std::string> read_saved_settings(const std::string& path);

// The project whose id is `wanted`, else the one whose name is. None, or
// more than one by that name, is an error listing the projects (with their
// ids where names repeat).
Result<SavedProject, std::string> find_saved_project(const SavedSettings& settings, std::string_view wanted);

}  // namespace vellamir
