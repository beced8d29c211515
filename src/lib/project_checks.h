// The checks a saved project passes before a run outside the window, the
// same the window makes before it offers a sync: chosen and usable
// folders, a target the user confirmed when it holds something other than
// a Unity project, folders apart from each other, a scope that mirrors
// something. The codes and words are the window's
// (contracts/project-issues.json).
#pragma once

#include <string>
#include <vector>

#include "lib/saved_projects.h"

namespace vellamir {

struct ProjectIssue {
  const char* code;
  const char* message;
};

inline constexpr ProjectIssue kProjectIssues[] = {
    {"noSource", "No source folder chosen"},
    {"sourceMissing", "Source folder not found"},
    {"sourceNotUnity", "Source is not a Unity project"},
    {"noTarget", "No target folder chosen"},
    {"targetNeedsAck", "Target isn't empty and isn't a Unity project \u2014 confirm it in the project editor"},
    {"overlap", "Source and target are the same folder or inside each other"},
    {"scopeEmpty", "The sync scope is empty"},
};

// The project's issues in the order above, by looking at its folders now.
std::vector<ProjectIssue> project_issues(const SavedProject& project);

}  // namespace vellamir
