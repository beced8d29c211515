/*
 * Inspects a saved project's two folders as they are now and gathers what stands in the way of a
 * sync. The source and the target each add at most one issue, the first that applies, while the
 * overlap and scope checks run on their own and can add to those. An empty result means no check
 * objected.
 */
#include "lib/project_checks.h"

#include <string_view>

#include "lib/inspect_project.h"
#include "scan/compare_key.h"

namespace vellamir {

namespace {

ProjectIssue issue(std::string_view code) {
  for (const ProjectIssue& i : kProjectIssues)
    if (code == i.code) return i;
  // A code that is not in the table yields its first entry, noSource.
  return kProjectIssues[0];
}

bool overlap(const std::string& a, const std::string& b) {
  // Without this test, two empty paths could count as the same folder.
  if (a.empty() || b.empty()) return false;
  return scan::same_path(a, b) || scan::path_starts_with(a, b) || scan::path_starts_with(b, a);
}

}  // namespace

std::vector<ProjectIssue> project_issues(const SavedProject& project) {
  std::vector<ProjectIssue> out;
  std::optional<ProjectInfo> source, target;
  if (project.source) source = inspect_project(*project.source);
  if (project.target) target = inspect_project(*project.target);
  if (!source)
    out.push_back(issue("noSource"));
  else if (!source->exists)
    out.push_back(issue("sourceMissing"));
  else if (!source->is_unity_project)
    out.push_back(issue("sourceNotUnity"));
  // A target that doesn't exist, is empty or is a Unity project needs no confirmation; other
  // contents need target_ack.
  if (!target)
    out.push_back(issue("noTarget"));
  else if (target->exists && !target->is_empty && !target->is_unity_project && !project.target_ack)
    out.push_back(issue("targetNeedsAck"));
  if (source && target && overlap(source->compare_path, target->compare_path)) out.push_back(issue("overlap"));
  if (!project.scope.include_root_files && project.scope.folders.empty()) out.push_back(issue("scopeEmpty"));
  return out;
}

}  // namespace vellamir
