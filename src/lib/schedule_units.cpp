/*
 * Turns a project's schedule into systemd user units and answers the three commands that set, read
 * and remove it. Each command checks its arguments at once and returns deferred work. For set and
 * remove that work runs through apply_schedule, which takes the project's old units down, writes
 * new ones if the schedule needs them, and asks systemctl to load and enable them. No state is
 * kept between commands: the unit names are derived from the project id, so a later call finds the
 * same files. When no user manager answers, the files are still handled and the answer carries a
 * command line to run by hand.
 */
#include "lib/schedule_units.h"

#include <cstdio>

#include "base/text.h"
#include "fsutil/atomic_write.h"
#include "fsutil/file_ops.h"
#include "fsutil/folder.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "fsutil/private_folder.h"
#include "lib/command_args.h"
#include "lib/outside_runs.h"
#include "lib/settings_safeguard.h"

namespace vellamir {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kCliName = "vellamir-cli";

// A unit's Description: one line, with "%" written as its specifier.
std::string description(std::string_view name) {
  // The name comes from the user and must not break out of its line, so "50% off\nnow" becomes
  // "50%% off now". The cast to unsigned char matters: where char is signed, the bytes of
  // multi-byte UTF-8 characters are negative and would otherwise all turn into spaces.
  std::string out;
  for (char c : text::to_valid_utf8(name)) {
    if (c == '%')
      out += "%%";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      out += ' ';
    else
      out += c;
  }
  return out;
}

// The words stay separate here and are quoted one by one in exec_line, so a program path with
// spaces remains a single argument.
std::vector<std::string> exec_words(const std::string& program, std::string_view project_id) {
  return {program, "sync", "--project", std::string(project_id), "--scheduled"};
}

// Joins the quoted words with single spaces, as in "/usr/bin/vellamir-cli" "sync" "--project" and
// so on, each word inside its own quotes.
std::string exec_line(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + systemd_quoted(w);
  return out;
}

// Fills in only the functions the caller left empty, so a caller can replace one, such as
// systemctl, and keep the real others.
ScheduleOptions with_defaults(ScheduleOptions o) {
  if (!o.program) o.program = installed_cli_program;
  if (!o.units_folder) o.units_folder = [] { return fs::app_data_folder("systemd/user"); };
  if (!o.systemctl)
    o.systemctl = [](const std::vector<std::string>& words) { return fs::run_captured("systemctl", words); };
  return o;
}

// Looks at the entry itself rather than what a link points to, so a dangling link also counts as
// present.
bool exists(const std::string& path) { return fs::symlink_metadata(path).ok(); }

// Removes a unit file; one that is not there is fine. "" or the message.
std::string remove_unit(const std::string& folder, const std::string& name) {
  // The file is removed relative to the opened folder. A missing folder means there is no unit
  // file either, which is as good as removed.
  auto opened = fs::Folder::open_nofollow(folder);
  if (!opened.ok()) return opened.error().is_not_found() ? "" : opened.error().text();
  auto removed = fs::remove_file_at(*opened, name);
  if (removed.ok() || removed.error().is_not_found()) return "";
  return "Couldn't remove " + text::to_valid_utf8(fs::join(folder, name)) + ": " + removed.error().text();
}

// systemctl --user, asked only when a user instance answers at all.
class Systemctl {
 public:
  // Keeps a reference to the options, so they must outlive this object. The probe runs once, here,
  // and its result decides for every later run() whether systemctl is called at all.
  explicit Systemctl(const ScheduleOptions& o) : options_(o) {
    // show-environment succeeds exactly when the user's manager answers.
    auto probe = options_.systemctl({"--user", "show-environment"});
    // A process that was ended by a signal has no meaningful exit code, so the ending is checked
    // before the code.
    answered_ = probe.ok() && probe->ending == fs::ProcessOutput::Ending::kExited && probe->code == 0;
    // The error output may be empty even though the probe failed, so an empty failure_ does not
    // mean that the manager answered; answer() therefore tests answered() as well.
    if (!answered_)
      failure_ = probe.ok() ? std::string(text::trim_white_space(text::to_valid_utf8(probe->err)))
                            : "systemctl could not be started: " + probe.error().text();
  }

  // True when it ran and succeeded; the first failure's words are kept
  // unless `quiet`.
  bool run(std::vector<std::string> words, bool quiet = false) {
    // Without a manager nothing is started, and failure_ keeps the probe's words.
    if (!answered_) return false;
    // With "--user" in front, words[1] below is the verb, such as "enable", which the message
    // names. The caller must pass at least one word.
    words.insert(words.begin(), "--user");
    auto ran = options_.systemctl(words);
    if (ran.ok() && ran->ending == fs::ProcessOutput::Ending::kExited && ran->code == 0) return true;
    // A later failure is often only a consequence of the first, so the first one's words stay.
    // Quiet calls leave no trace, which keeps an expected failure out of the answer.
    if (quiet || !failure_.empty()) return false;
    failure_ =
        "systemctl --user " + words[1] + ": " +
        (ran.ok() ? std::string(text::trim_white_space(text::to_valid_utf8(ran->err.empty() ? ran->out : ran->err)))
                  : ran.error().text());
    return false;
  }
  const std::string& failure() const { return failure_; }
  bool answered() const { return answered_; }

 private:
  const ScheduleOptions& options_;
  std::string failure_;
  bool answered_ = false;
};

// Must be called after the last systemctl.run, since it reads the collected failure to choose the
// message: null when all went well, a hint to use the command when no manager answered, or the
// words of the first failure.
Json answer(const ProjectSchedule& schedule, const ScheduleUnitNames& names, bool has_timer, const std::string& folder,
            const Systemctl& systemctl, const std::string& command) {
  Json out;
  out["schedule"] = schedule_to_json(schedule);
  out["service"] = names.service;
  out["timer"] = has_timer ? Json(names.timer) : Json(nullptr);
  out["unitsFolder"] = folder;
  out["systemd"] = systemctl.answered();
  if (systemctl.answered() && systemctl.failure().empty()) {
    out["message"] = nullptr;
  } else if (!systemctl.answered()) {
    // The probe's words are added in parentheses only when there are some.
    out["message"] = "No systemd user instance answered" +
                     (systemctl.failure().empty() ? std::string() : " (" + systemctl.failure() + ")") +
                     ". The unit files are written; run the command below in a session of this user to apply "
                     "the schedule.";
  } else {
    out["message"] = "systemd did not apply the schedule: " + systemctl.failure();
  }
  out["command"] = command;
  return out;
}

// Takes the units down and removes their files. "" or the message.
std::string take_down(const std::string& folder, const ScheduleUnitNames& names, Systemctl& systemctl) {
  // Disabling what is not there fails harmlessly; only the files matter.
  (void)systemctl.run({"disable", "--now", names.timer, names.service}, true);
  // The timer goes first, so that a failure between the two cannot leave a timer whose service
  // file is gone. The first failure ends the loop.
  for (const std::string& name : {names.timer, names.service})
    if (std::string failed = remove_unit(folder, name); !failed.empty()) return failed;
  return "";
}

// Replaces whatever the project had before instead of editing it. A failed file step makes the
// command fail, while a failed systemctl step still succeeds and is reported in the answer's
// message.
CommandOutcome apply_schedule(const ScheduleOptions& o, const std::string& project_id, const std::string& project_name,
                              const ProjectSchedule& schedule) {
  const ScheduleUnitNames names = schedule_unit_names(project_id);
  fs::AppDataFolder units = o.units_folder();
  if (!units.ok()) return CommandOutcome::failure(units.error);
  Systemctl systemctl(o);
  // Taking down first matters when the kind changes: going from daily to log-in writes no timer,
  // so the old timer file would otherwise stay and keep starting the service.
  if (std::string failed = take_down(units.path, names, systemctl); !failed.empty())
    return CommandOutcome::failure(failed);
  if (schedule.kind == ProjectSchedule::Kind::kOff) {
    // The manager keeps loaded units in memory, so it has to be told that the files are gone. The
    // result is not tested here because answer() picks up a failure.
    systemctl.run({"daemon-reload"});
    return CommandOutcome::success(answer(
        schedule, names, false, units.path, systemctl,
        "systemctl --user disable --now " + names.timer + " " + names.service + "; systemctl --user daemon-reload"));
  }
  // Looked up only when a unit will be written, so a schedule can be turned off even where
  // vellamir-cli is no longer installed.
  CliProgram program = o.program();
  if (!program.ok()) return CommandOutcome::failure(program.error);
  if (auto made = fs::create_folders(units.path, 0755); !made.ok())
    return CommandOutcome::failure("Couldn't make the folder " + text::to_valid_utf8(units.path) + ": " +
                                   made.error().text());
  // Returns "" on success or the message, like remove_unit, so both writes can share one check.
  auto write = [&](const std::string& name, const std::string& content) -> std::string {
    const std::string path = fs::join(units.path, name);
    auto written = fs::write_file_atomically(path, content);
    return written.ok() ? "" : "Couldn't write " + text::to_valid_utf8(path) + ": " + written.error().text();
  };
  std::string failed = write(
      names.service, service_unit_text(program.path, project_id, project_name, schedule, fs::config_home_variable()));
  // Empty for a log-in schedule; off has already returned above. From here on, whether there is a
  // timer decides what is written, what is enabled and what the answer names.
  std::optional<std::string> timer = timer_unit_text(project_id, project_name, schedule);
  // Written only after the service, so a timer never lands on disk here without the service it
  // starts.
  if (failed.empty() && timer) failed = write(names.timer, *timer);
  if (!failed.empty()) return CommandOutcome::failure(failed);

  // At log-in the service is wanted by the session itself and does not run
  // now; a timer starts now and waits for its time.
  std::vector<std::string> enable = timer ? std::vector<std::string>{"enable", "--now", names.timer}
                                          : std::vector<std::string>{"enable", names.service};
  // Spells out the same two steps that are run below. For a daily schedule it ends in "enable
  // --now" and the timer's name, for a log-in schedule in "enable" and the service's name.
  std::string command = "systemctl --user daemon-reload && systemctl --user";
  for (const std::string& w : enable) command += " " + w;
  // The reload must come first, as the manager may still hold the old definitions. If it fails,
  // enabling is skipped and the reload's words become the message.
  if (systemctl.run({"daemon-reload"})) systemctl.run(enable);
  return CommandOutcome::success(answer(schedule, names, timer.has_value(), units.path, systemctl, command));
}

// Reports bad arguments immediately and leaves the file and process work to the deferred part.
// That part captures copies, because args belongs to the caller and may be gone by the time it
// runs.
Prepared set_schedule_command(const ScheduleOptions& o, const Json& args) {
  ArgumentReader reader("set_schedule", args);
  std::string id = reader.string("projectId");
  std::string name = reader.optional_string("projectName").value_or("");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  if (id.empty())
    return Prepared::now(CommandOutcome::failure("Invalid argument `projectId` for command `set_schedule`: empty."));
  auto it = args.find("schedule");
  // A missing schedule is handed on as null, so parse_schedule judges it together with every other
  // value.
  auto schedule = parse_schedule(it == args.end() ? Json(nullptr) : *it);
  if (!schedule) return Prepared::now(CommandOutcome::failure(schedule.error()));
  return Prepared::later([o, id, name, s = schedule.value()] { return apply_schedule(o, id, name, s); });
}

// Reuses apply_schedule with a default ProjectSchedule and no name, then drops the project's
// record of outside runs.
Prepared remove_schedule_command(const ScheduleOptions& o, const Json& args) {
  ArgumentReader reader("remove_schedule", args);
  std::string id = reader.string("projectId");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  if (id.empty())
    return Prepared::now(CommandOutcome::failure("Invalid argument `projectId` for command `remove_schedule`: empty."));
  return Prepared::later([o, id] {
    CommandOutcome out = apply_schedule(o, id, "", ProjectSchedule{});
    if (!out.ok) return out;
    // Reached only once the unit files are gone, so a failed removal keeps the record. If the
    // settings folder is unknown, this step is skipped and the command still succeeds.
    fs::AppDataFolder app = settings_folder();
    if (app.ok())
      if (std::string failed = remove_outside_runs(outside_runs_folder(app.path), id); !failed.empty())
        return CommandOutcome::failure(failed);
    return out;
  });
}

// Changes nothing: which units exist is read from the disk, and systemctl is asked only whether
// the unit is enabled.
Prepared get_schedule_command(const ScheduleOptions& o, const Json& args) {
  ArgumentReader reader("get_schedule", args);
  std::string id = reader.string("projectId");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  return Prepared::later([o, id] {
    const ScheduleUnitNames names = schedule_unit_names(id);
    fs::AppDataFolder units = o.units_folder();
    if (!units.ok()) return CommandOutcome::failure(units.error);
    const bool has_timer = exists(fs::join(units.path, names.timer));
    const bool has_service = exists(fs::join(units.path, names.service));
    // With a timer, the timer is the unit that gets enabled; its service has no [Install] section.
    // Without one, the service itself is enabled for log-in.
    const std::string unit = has_timer ? names.timer : names.service;
    Json out;
    out["service"] = names.service;
    out["timer"] = has_timer ? Json(names.timer) : Json(nullptr);
    out["unitsPresent"] = has_service;
    // Stays null when no manager answers, so that "unknown" can be told from false. The query is
    // quiet because a unit that is not enabled is an ordinary result here, not an error.
    Json enabled = nullptr;
    Systemctl systemctl(o);
    // is-enabled exits with 0 exactly for an enabled unit.
    if (systemctl.answered()) enabled = systemctl.run({"is-enabled", unit}, true);
    out["systemd"] = systemctl.answered();
    out["enabled"] = enabled;
    out["command"] =
        "systemctl --user daemon-reload && systemctl --user enable " + std::string(has_timer ? "--now " : "") + unit;
    return CommandOutcome::success(std::move(out));
  });
}

}  // namespace

// Set, get and remove all find their files through this name alone, so changing the pattern would
// orphan units that are already installed.
ScheduleUnitNames schedule_unit_names(std::string_view project_id) {
  const std::string base = "vellamir-sync-" + project_file_key(project_id);
  return {base + ".service", base + ".timer"};
}

// In ExecStart= systemd expands "%" specifiers and "$" variables even inside double quotes, so
// both are doubled: the word a $b 5% becomes "a $$b 5%%".
std::string systemd_quoted(std::string_view word) {
  std::string out = "\"";
  for (char c : word) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '%':
        out += "%%";
        break;
      case '$':
        out += "$$";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// A oneshot service counts as starting until its process exits, so a timer that elapses during a
// long sync does not start a second one beside it.
std::string service_unit_text(const std::string& program, std::string_view project_id, std::string_view project_name,
                              const ProjectSchedule& schedule, const std::string& config_home) {
  std::string out = "[Unit]\nDescription=Vellamir: scheduled sync of " + description(project_name) +
                    "\nDocumentation=man:vellamir-cli(1)\n\n[Service]\nType=oneshot\n";
  if (!config_home.empty()) out += "Environment=" + systemd_quoted("XDG_CONFIG_HOME=" + config_home) + "\n";
  out += "ExecStart=" + exec_line(exec_words(program, project_id)) + "\n";
  // A background copy gives way to what the user is doing.
  out += "Nice=10\nIOSchedulingClass=idle\n";
  // Only a log-in schedule is enabled through the service. With this section on a timed one,
  // enabling the service would also run it at each log-in.
  if (schedule.kind == ProjectSchedule::Kind::kLogin) out += "\n[Install]\nWantedBy=default.target\n";
  return out;
}

std::optional<std::string> timer_unit_text(std::string_view project_id, std::string_view project_name,
                                           const ProjectSchedule& schedule) {
  char calendar[64];
  switch (schedule.kind) {
    case ProjectSchedule::Kind::kDaily:
      // 7:05 becomes "*-*-* 07:05:00", that is, every day at that time.
      std::snprintf(calendar, sizeof calendar, "*-*-* %02d:%02d:00", schedule.hour, schedule.minute);
      break;
    case ProjectSchedule::Kind::kHours:
      // Counts from midnight, not from the last run: 6 gives 00:00, 06:00, 12:00 and 18:00, while
      // 5 gives 0, 5, 10, 15 and 20 o'clock and then midnight again after only four hours.
      std::snprintf(calendar, sizeof calendar, "*-*-* 00/%d:00:00", schedule.every_hours);
      break;
    default:
      return std::nullopt;
  }
  return "[Unit]\nDescription=Vellamir: schedule of " + description(project_name) +
         "\nDocumentation=man:vellamir-cli(1)\n\n[Timer]\nOnCalendar=" + calendar +
         "\nPersistent=true\nUnit=" + schedule_unit_names(project_id).service +
         "\n\n[Install]\nWantedBy=timers.target\n";
}

// The neighbour of the running program wins over the search path, so the scheduled run uses the
// copy installed together with it. A folder of that name is passed over.
CliProgram installed_cli_program() {
  if (auto self = fs::running_executable(); self.ok()) {
    std::string beside = fs::join(fs::parent(*self), kCliName);
    if (auto meta = fs::metadata(beside); meta.ok() && !meta->is_folder()) return {beside, ""};
  }
  std::string found = fs::find_on_search_path(kCliName);
  if (!found.empty()) return {found, ""};
  return {"", "Couldn't find vellamir-cli beside this program or on the search path; the schedule runs it."};
}

// The handlers share one completed set of options, and each deferred piece of work takes its own
// copy, so it does not depend on the handler still existing.
void register_schedule_commands(Dispatcher& d, ScheduleOptions options) {
  auto o = std::make_shared<ScheduleOptions>(with_defaults(std::move(options)));
  d.add("set_schedule", CommandThread::kBlocking,
        [o](const Json& args, const CommandContext&) { return set_schedule_command(*o, args); });
  d.add("get_schedule", CommandThread::kBlocking,
        [o](const Json& args, const CommandContext&) { return get_schedule_command(*o, args); });
  d.add("remove_schedule", CommandThread::kBlocking,
        [o](const Json& args, const CommandContext&) { return remove_schedule_command(*o, args); });
}

}  // namespace vellamir
