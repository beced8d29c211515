// Project inspection: what one folder is, read without changing anything.
// The interface asks before it scans: does the folder exist, is it empty,
// is it a Unity project and of which editor version, which top-level
// folders does it hold, and how does its path compare with other folders.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dispatcher.h"

namespace vellamir {

struct ProjectInfo {
  std::string path;                          // the argument exactly as received
  bool exists = false;                       // an existing folder, links followed
  bool is_empty = false;                     // the listing has no item at all
  bool is_unity_project = false;             // Assets and ProjectSettings are folders
  std::optional<std::string> unity_version;  // from ProjectSettings/ProjectVersion.txt
  std::vector<std::string> root_dirs;        // immediate sub-folders, links left out
  std::string compare_path;                  // comparison form; "" for a blank path
};

// Never fails for a file-system reason: whatever cannot be read is left
// false, empty or null.
ProjectInfo inspect_project(const std::string& path);

// The record in the interface's field order.
nlohmann::ordered_json project_info_to_json(const ProjectInfo& info);

// The editor version named by the text of a ProjectVersion.txt, if any.
std::optional<std::string> parse_project_version(std::string_view text);

// Registers inspect_project (its body runs on a blocking worker).
void register_inspect_commands(Dispatcher& dispatcher);

}  // namespace vellamir
