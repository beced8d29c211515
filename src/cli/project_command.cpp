/*
 * Runs one saved project as a scan or a sync, from the settings file to the exit code. The
 * settings are read and the project is looked up first, and a failure there returns before
 * anything can be recorded. A scan then goes straight to `run_mirror`. A sync first passes the
 * absent-target and project-issue checks, and whichever branch ends it fills the same
 * MirrorReport. That report becomes an OutsideRun filed under the project's id, while the exit
 * code is decided separately.
 */
#include "cli/project_command.h"

#include <iostream>

#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "lib/outside_runs.h"
#include "lib/project_checks.h"
#include "lib/saved_projects.h"
#include "lib/settings_safeguard.h"

namespace vellamir::cli {

namespace {

OutsideRunKind kind_of(MirrorReport::Kind kind) {
  switch (kind) {
    case MirrorReport::Kind::kSynced:
      return OutsideRunKind::kSynced;
    case MirrorReport::Kind::kHeld:
      return OutsideRunKind::kHeld;
    case MirrorReport::Kind::kFailed:
      return OutsideRunKind::kFailed;
    case MirrorReport::Kind::kSkipped:
      return OutsideRunKind::kSkipped;
    case MirrorReport::Kind::kCancelled:
      return OutsideRunKind::kCancelled;
  }
  // Reached only by a value outside the enum; it is recorded as a failure rather than as a
  // success.
  return OutsideRunKind::kFailed;
}

// The project's own settings, with what the command line names on top.
MirrorOptions project_options(const MirrorOptions& given, const SavedProject& project, const SavedSettings& settings) {
  // Starts from the command line's options, then overwrites source, target and scope with the
  // project's. Threads and the keeping limits come from the settings only where the command line
  // left them unset.
  MirrorOptions o = given;
  o.source = project.source.value_or("");
  o.target = project.target.value_or("");
  o.folders = project.scope.folders;
  o.include_root_files = project.scope.include_root_files;
  if (!o.threads) o.threads = settings.threads;
  // Both sides must agree to keep: either the command line or the project can turn keeping off,
  // and neither can turn it back on alone.
  o.keep = given.keep && project.keep;
  if (!o.keep_runs) o.keep_runs = settings.keep_runs;
  if (!o.keep_days) o.keep_days = settings.keep_days;
  // Nobody is there to answer; the mass-deletion verdict still holds it.
  if (given.scheduled) o.yes = true;
  return o;
}

// A target that is not there: its folder is missing, or reads as gone
// (a drive that is not mounted, a driver that ended).
bool target_absent(const std::string& target) {
  // Any failure to read the folder counts as absent, and so does a plain file standing at that
  // path.
  auto meta = fs::metadata_fresh(target);
  return !meta.ok() || !meta->is_folder();
}

}  // namespace

int run_project(const MirrorOptions& options, bool sync, Console& console, const DispatcherFactory& make_dispatcher,
                const std::atomic<bool>& interrupted, const std::function<uint64_t()>& now_ms) {
  const char* command = sync ? "sync" : "scan";
  const uint64_t started = now_ms();
  fs::AppDataFolder app = settings_folder();
  if (!app.ok()) {
    console.err << "vellamir-cli " << command << ": " << app.error << "\n";
    return kExitFailed;
  }
  // Read once: a change to the file while this runs changes nothing.
  auto settings = read_saved_settings(fs::join(app.path, kSettingsFileName));
  if (!settings) {
    console.err << "vellamir-cli " << command << ": " << settings.error() << "\n";
    return kExitFailed;
  }
  auto found = find_saved_project(settings.value(), *options.project);
  if (!found) {
    console.err << "vellamir-cli " << command << ": " << found.error() << "\n";
    return kExitUsage;
  }
  const SavedProject& project = found.value();
  MirrorOptions run_options = project_options(options, project, settings.value());
  console.err << "Project \u201c" << display_name(project) << "\u201d: " << run_options.source << " -> "
              << run_options.target << "\n";
  // A scan leaves here, so it is neither held by the project checks below nor recorded.
  if (!sync) return run_mirror(run_options, false, console, make_dispatcher, interrupted);

  MirrorReport report;
  int code = kExitOk;
  // This comes before the issue check, so an absent target ends as a skip with exit code 0 even if
  // the project has other issues.
  if (project.schedule.only_when_target_present && project.target && target_absent(*project.target)) {
    report.kind = MirrorReport::Kind::kSkipped;
    report.reason = kReasonTargetAbsent;
    report.message = "The target " + *project.target + " is not there (is its drive connected?).";
    console.err << "Skipped: " << report.message << " Nothing was changed.\n";
  } else if (auto issues = project_issues(project); !issues.empty()) {
    // A missing source is a failure to run; any other issue is for the
    // user to settle first.
    const ProjectIssue& first = issues.front();
    const bool missing = std::string(first.code) == "sourceMissing";
    report.kind = missing ? MirrorReport::Kind::kFailed : MirrorReport::Kind::kHeld;
    report.reason = first.code;
    report.message = first.message;
    console.err << (missing ? "Not syncing: " : "Held: ") << first.message << ". Nothing was changed.\n";
    code = missing ? kExitFailed : kExitHeld;
  } else {
    // The report is passed along so the outcome, the reason and the counts of the run can be
    // recorded below.
    code = run_mirror(run_options, true, console, make_dispatcher, interrupted, &report);
  }

  if (project.id.empty()) {
    console.err << "The run was not recorded: the project has no id yet (open the window once).\n";
    return code;
  }
  OutsideRun run;
  run.started_ms = started;
  run.finished_ms = now_ms();
  run.scheduled = options.scheduled;
  run.kind = kind_of(report.kind);
  run.reason = report.reason;
  run.message = report.message;
  // Runs skipped or held above never reached the core and have no result object, so their counts
  // keep their defaults.
  if (report.result.is_object()) take_sync_counts(report.result, run);
  std::string failed = append_outside_run(outside_runs_folder(app.path), project.id, run);
  // A record that can't be written is only reported; the exit code still tells how the sync itself
  // went.
  if (!failed.empty()) console.err << failed << "\n";
  return code;
}

}  // namespace vellamir::cli
