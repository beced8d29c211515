// A project's schedule on Linux: a systemd user service that runs
// `vellamir-cli sync --project ID --scheduled`, and for a daily or hourly
// schedule a timer that starts it (Persistent=true, so a run missed while
// the computer was off happens at the next start). Both live in
// `$XDG_CONFIG_HOME/systemd/user/` (~/.config/systemd/user), named after
// the project id. The schedule itself is stored by the window with the
// project; these commands only make, enable and remove the units.
//
// Commands:
//   set_schedule {projectId, projectName, schedule} -> the answer below
//   get_schedule {projectId} -> {service, timer, unitsPresent, systemd,
//                                enabled, command}
//   remove_schedule {projectId} -> the answer below; also forgets the
//                                  project's record of outside runs
// The answer of set and remove: {"schedule", "service", "timer" (null
// without one), "unitsFolder", "systemd": did `systemctl --user` answer,
// "message": null or why the schedule is not on, "command": the command
// line that turns it on (or off) by hand}.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fsutil/app_data_dir.h"
#include "fsutil/process.h"
#include "lib/dispatcher.h"
#include "lib/project_schedule.h"

namespace vellamir {

struct ScheduleUnitNames {
  std::string service;  // "vellamir-sync-<project key>.service"
  std::string timer;    // "vellamir-sync-<project key>.timer"
};
ScheduleUnitNames schedule_unit_names(std::string_view project_id);

// One word of an ExecStart= line, quoted so that systemd gives it back
// unchanged (no specifier, no variable, no splitting).
std::string systemd_quoted(std::string_view word);

// The service's text. `config_home`, when not empty, is passed on as
// XDG_CONFIG_HOME so the run reads the settings file the window uses.
std::string service_unit_text(const std::string& program, std::string_view project_id, std::string_view project_name,
                              const ProjectSchedule& schedule, const std::string& config_home);
// The timer's text; nothing for a schedule without one (off, at log-in).
std::optional<std::string> timer_unit_text(std::string_view project_id, std::string_view project_name,
                                           const ProjectSchedule& schedule);

// The vellamir-cli that the service runs, or why there is none.
struct CliProgram {
  std::string path;
  std::string error;
  bool ok() const { return error.empty(); }
};

struct ScheduleOptions {
  std::function<CliProgram()> program;
  // Where the units go.
  std::function<fs::AppDataFolder()> units_folder;
  // Runs `systemctl` with these words.
  std::function<Result<fs::ProcessOutput, fs::OsError>(const std::vector<std::string>&)> systemctl;
};

// The installed vellamir-cli: beside this program, else on the search path.
CliProgram installed_cli_program();

void register_schedule_commands(Dispatcher& dispatcher, ScheduleOptions options = {});

}  // namespace vellamir
