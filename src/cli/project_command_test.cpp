// Saved projects run outside the window: found by name or id in the
// window's settings file (never written), checked, held, skipped and
// recorded; one run per target; the schedule's systemd units.
#include "cli/project_command.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "cli/program_under_test.h"
#include "cli/undo_command.h"
#include "fsutil/fault_injection.h"
#include "fsutil/process.h"
#include "lib/core.h"
#include "lib/identity.h"
#include "lib/outside_runs.h"
#include "lib/saved_projects.h"
#include "lib/schedule_units.h"
#include "scan/sync_scope.h"
#include "testing/child_process.h"
#include "testing/file_modes.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vellamir::cli {
namespace {

using Json = nlohmann::ordered_json;
constexpr int64_t kOld = 1'577'836'800;  // 2020-01-01

// Every entry below `folder` with a file's content.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // Folders map to an empty string, so comparing two snapshots shows added or removed entries and
  // changed bytes, but not changed times.
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string content;
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    out[entry.path().string()] = content;
  }
  return out;
}

// Gives each test a temporary folder with a source, a target and a private settings folder.
// XDG_CONFIG_HOME points into it both for code called in the test and for the programs it starts,
// so the user's own settings are not involved.
class ProjectCommandTest : public ::testing::Test {
 protected:
  // The two trees differ by one file on each side: a sync has `a.txt` to write and `old.txt` to
  // delete, which is what the counts in the tests rest on.
  ProjectCommandTest() : config_("XDG_CONFIG_HOME", dir_.at("config")) {
    unity("src");
    dir_.write("src/Assets/a.txt", "alpha");
    unity("dst");
    dir_.write("dst/Assets/old.txt", "only in the target");
  }

  // Creates the `Assets` folder and the version file that make a folder look like a Unity project;
  // both sides get the same version text.
  void unity(const std::string& folder) {
    dir_.mkdir(folder + "/Assets");
    dir_.write(folder + "/ProjectSettings/ProjectVersion.txt", "m_EditorVersion: 2022.3.1f1\n");
  }

  // A project record as the settings file holds it, without a schedule or a `keep` entry; tests
  // add those where they matter. `targetAck` is false, so a target that needs the user's consent
  // is held.
  static Json project(const std::string& id, const std::string& name, const std::string& source,
                      const std::string& target) {
    return {{"id", id},
            {"name", name},
            {"source", source},
            {"target", target},
            {"scope", {{"includeRootFiles", true}, {"folders", {"Assets", "ProjectSettings"}}}},
            {"targetAck", false},
            {"lastRun", nullptr}};
  }

  std::string settings_relative() const {
    return std::string("config/") + identity::kBundleIdentifier + "/settings.json";
  }
  std::string settings_path() const { return dir_.at(settings_relative()); }
  std::string runs_folder() const { return dir_.at(std::string("config/") + identity::kBundleIdentifier + "/runs"); }

  // Writes the settings file with these projects, dated in the past so any
  // write would show.
  void save(const Json& projects) {
    Json file = {{"projects", projects}, {"appSettings", {{"multiThreaded", true}, {"threads", 2}}}};
    dir_.write(settings_relative(), file.dump(2));
    // A fatal assertion in a helper ends only the helper, so after a failure here the test itself
    // goes on.
    ASSERT_TRUE(testing::set_times(settings_path(), kOld));
  }

  struct Ran {
    int code;
    std::string err;
  };
  // Runs the real program to its end and returns its exit code and error text. If it can't be
  // started the test is marked failed and the code is -1, so later comparisons fail too instead of
  // reading a missing result.
  static Ran run_program(const std::vector<std::string>& args) {
    auto ran = fs::run_captured(program_under_test(), args);
    EXPECT_TRUE(ran.ok()) << ran.error().text();
    if (!ran.ok()) return {-1, ""};
    return {ran->code, ran->err};
  }

  // A project without any record gives JSON null, so tests can compare the result directly.
  Json newest(const std::string& id) const { return newest_outside_run(runs_folder(), id).value_or(Json(nullptr)); }

  // `dir_` has to stay declared before `config_`: members are built in this order, and `config_`
  // takes its path from `dir_`.
  testing::TempDir dir_;
  testing::ScopedEnv config_;
};

TEST_F(ProjectCommandTest, FindsTheProjectByNameOrIdAndNeverWritesTheSettingsFile) {
  save(Json::array({project("g-1", "Game", dir_.at("src"), dir_.at("dst")),
                    project("t-1", "Twin", dir_.at("src"), dir_.at("twin1")),
                    project("t-2", "Twin", dir_.at("src"), dir_.at("twin2"))}));
  const std::string before = dir_.read(settings_relative());
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err_part;
  };
  // The order matters. The refused and unconfirmed cases run while the target is untouched, and
  // only the last one, with `--yes`, changes it; moved earlier, it would leave the unconfirmed
  // case nothing to delete.
  const Case cases[] = {
      {{"scan", "--project", "g-1"}, kExitOk, "Project \u201cGame\u201d: " + dir_.at("src") + " -> " + dir_.at("dst")},
      {{"sync", "--project", "Twin"},
       kExitUsage,
       "vellamir-cli sync: More than one saved project is named \u201cTwin\u201d; name it by its id instead: "
       "\u201cTwin\u201d (id t-1), \u201cTwin\u201d (id t-2)."},
      {{"scan", "--project", "Nope"},
       kExitUsage,
       "No saved project is named \u201cNope\u201d or has that id. The projects are: \u201cGame\u201d, "
       "\u201cTwin\u201d (id t-1), \u201cTwin\u201d (id t-2)."},
      {{"sync", "--project", "Game", dir_.at("src"), dir_.at("dst")},
       kExitUsage,
       "--project takes no SOURCE or TARGET"},
      {{"sync", "--project", "Game", "--folders", "Assets"}, kExitUsage, "--project uses the project's own scope"},
      {{"sync", "--scheduled", dir_.at("src"), dir_.at("dst")}, kExitUsage, "--scheduled needs --project"},
      {{"sync", "--project", "Game", "--scheduled", "--allow-mass-delete"}, kExitUsage, "--scheduled never runs"},
      // Without a terminal the deletion is not confirmed: nothing changes.
      {{"sync", "--project", "Game"}, kExitNotConfirmed, "Not syncing: the plan would delete 1 file"},
      {{"sync", "--project", "Game", "--yes"}, kExitOk, ""},
  };
  for (const Case& c : cases) {
    // Every case needs at least three arguments for this label, which is the project's name or id
    // in most of them.
    SCOPED_TRACE(c.args[2]);
    Ran ran = run_program(c.args);
    EXPECT_EQ(ran.code, c.code) << ran.err;
    EXPECT_NE(ran.err.find(c.err_part), std::string::npos) << ran.err;
  }
  // These hold only because of the last case; the ones before it end with an error or are a scan.
  EXPECT_EQ(dir_.read("dst/Assets/a.txt"), "alpha");
  EXPECT_FALSE(dir_.exists("dst/Assets/old.txt"));
  // The ambiguous name must not fall back to the first match, which would have created this
  // folder.
  EXPECT_FALSE(dir_.exists("twin1"));
  // Read, never written: the same bytes, the same time, nothing beside it.
  EXPECT_EQ(dir_.read(settings_relative()), before);
  EXPECT_EQ(testing::mtime_of(settings_path()), kOld);
  // What the window asks for: the newest outside run of each project.
  auto asked = fs::run_captured(program_under_test(), {"call", "outside_runs", R"({"projectIds": ["g-1", "t-1"]})"});
  ASSERT_TRUE(asked.ok()) << asked.error().text();
  ASSERT_EQ(asked->code, 0) << asked->err;
  Json runs = Json::parse(asked->out);
  ASSERT_EQ(runs.size(), 2u) << runs.dump();
  // The answer follows the order of the ids asked for, so the first entry is the project that was
  // synced.
  EXPECT_EQ(runs[0]["projectId"], "g-1");
  const Json& last = runs[0]["run"];
  EXPECT_EQ(last["trigger"], "manual");
  EXPECT_EQ(last["outcome"], "synced");
  EXPECT_EQ(last["filesWritten"], 1);
  EXPECT_EQ(last["deleted"], 1);
  // A project that never ran still gets an entry, with a null run, instead of being left out.
  EXPECT_EQ(runs[1], (Json{{"projectId", "t-1"}, {"run", nullptr}}));
  // A single string in place of the array must be refused by name and not treated as a list of
  // one.
  auto refused = fs::run_captured(program_under_test(), {"call", "outside_runs", R"({"projectIds": "g-1"})"});
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->code, 1);
  EXPECT_NE(refused->err.find("Invalid argument `projectIds` for command `outside_runs`"), std::string::npos);
}

TEST_F(ProjectCommandTest, ADamagedSettingsFileIsAnErrorAndStaysAsItIs) {
  // The JSON is cut off in the middle of an array, as an interrupted write could leave it.
  dir_.write(settings_relative(), "{\"projects\": [");
  ASSERT_TRUE(testing::set_times(settings_path(), kOld));
  Ran ran = run_program({"sync", "--project", "Game", "--scheduled"});
  EXPECT_EQ(ran.code, kExitFailed);
  EXPECT_NE(ran.err.find("is damaged: it does not hold one JSON object. It was left as it is"), std::string::npos)
      << ran.err;
  EXPECT_EQ(dir_.read(settings_relative()), "{\"projects\": [");
  // The old time shows that the file was not rewritten, even with the same bytes.
  EXPECT_EQ(testing::mtime_of(settings_path()), kOld);
  EXPECT_TRUE(dir_.exists("dst/Assets/old.txt"));
}

// What a scheduled run does with each kind of project; nothing asks.
TEST_F(ProjectCommandTest, ScheduledRunsHoldSkipOrFailWithoutChangingAnythingAndRecordWhy) {
  // The source keeps its project files but has an empty `Assets`, while the target holds three
  // assets. Mirroring it would delete all three, which is what the mass-deletion verdict has to
  // stop.
  dir_.write("emptied/ProjectSettings/ProjectVersion.txt", "m_EditorVersion: 2022.3.1f1\n");
  dir_.mkdir("emptied/Assets");
  for (const char* name : {"a", "b", "c"}) dir_.write(std::string("full/Assets/") + name + ".txt", name);
  dir_.write("full/ProjectSettings/ProjectVersion.txt", "x");
  // A target with content that is not a Unity project; with `targetAck` false the run must be
  // held.
  dir_.write("foreign/notes.txt", "not a Unity project");
  // Neither `unplugged` nor the folder below it exists. With `onlyWhenTargetPresent` set this must
  // end as a skip and not create the target.
  Json present = project("p-absent", "Absent", dir_.at("src"), dir_.at("unplugged/backup"));
  present["schedule"] = {{"kind", "daily"}, {"time", "02:00"}, {"onlyWhenTargetPresent", true}};
  save(Json::array({project("p-mass", "Mass", dir_.at("emptied"), dir_.at("full")),
                    project("p-gone", "Gone", dir_.at("missing"), dir_.at("dst")),
                    project("p-ack", "Ack", dir_.at("src"), dir_.at("foreign")), present,
                    project("p-ok", "Fine", dir_.at("src"), dir_.at("dst"))}));
  struct Case {
    const char* name;
    int code;
    const char* outcome;
    Json reason;
  };
  // A skip exits with kExitOk, like a successful sync, so only the record tells the two apart. The
  // reason is null for the successful run alone.
  const Case cases[] = {
      {"Mass", kExitHeld, "held", kReasonMassDeletion},
      {"Gone", kExitFailed, "failed", "sourceMissing"},
      {"Ack", kExitHeld, "held", "targetNeedsAck"},
      {"Absent", kExitOk, "skipped", kReasonTargetAbsent},
      {"Fine", kExitOk, "synced", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ran ran = run_program({"sync", "--project", c.name, "--scheduled"});
    EXPECT_EQ(ran.code, c.code) << ran.err;
    auto settings = read_saved_settings(settings_path());
    ASSERT_TRUE(settings.ok());
    // Records are filed by id while the command was given a name, so the id is looked up the way
    // the program does it.
    const std::string id = find_saved_project(settings.value(), c.name).value().id;
    Json last = newest(id);
    EXPECT_EQ(last["trigger"], "scheduled");
    EXPECT_EQ(last["outcome"], c.outcome) << last.dump();
    EXPECT_EQ(last["reason"], c.reason) << last.dump();
    // A message has to be present exactly when there is a reason: four of the cases have one, and
    // the synced run has neither.
    EXPECT_EQ(last["message"].is_string(), !c.reason.is_null()) << last.dump();
  }
  // The held runs left both targets as they were: the assets are still there and nothing was added
  // to the foreign folder.
  EXPECT_EQ(dir_.read("full/Assets/a.txt"), "a");
  EXPECT_EQ(dir_.read("foreign/notes.txt"), "not a Unity project");
  EXPECT_FALSE(dir_.exists("foreign/Assets"));
  EXPECT_FALSE(dir_.exists("unplugged"));
  // The fine one deleted without asking, and kept what it deleted.
  EXPECT_FALSE(dir_.exists("dst/Assets/old.txt"));
  EXPECT_TRUE(dir_.exists("dst/.vellamir/runs"));
}

// The run goes by what it read at the start.
TEST_F(ProjectCommandTest, ASettingsFileChangedDuringTheRunChangesNothing) {
  save(Json::array({project("g-1", "Game", dir_.at("src"), dir_.at("dst"))}));
  // Runs inside the test process, not as a program, because the settings file has to change at a
  // precise moment of the run.
  auto options = parse_mirror_options({"--project", "Game", "--scheduled"}, true);
  ASSERT_TRUE(options.ok()) << options.error();
  std::ostringstream out, err;
  std::istringstream in;
  Console console{out, err, in};
  std::atomic<bool> interrupted{false};
  // The factory is called only after the settings were read and the options built, so changing the
  // file inside it falls between reading and syncing. A second read anywhere later would pick up
  // the other target.
  int code = run_project(
      options.value(), true, console,
      [&](EventSink events) {
        // The window saves another target (and drops keeping) meanwhile.
        Json changed = project("g-1", "Game", dir_.at("src"), dir_.at("elsewhere"));
        // Keeping is dropped as well, so the runs folder found in the old target proves that the
        // old `keep` was used, not just the old path.
        changed["keep"] = false;
        dir_.write(settings_relative(), Json{{"projects", {changed}}}.dump());
        return make_core_dispatcher(std::move(events));
      },
      interrupted, [] { return uint64_t{1000}; });
  EXPECT_EQ(code, kExitOk) << err.str();
  EXPECT_EQ(dir_.read("dst/Assets/a.txt"), "alpha");
  EXPECT_TRUE(dir_.exists("dst/.vellamir/runs"));
  EXPECT_FALSE(dir_.exists("elsewhere"));
}

// A run that holds the target: a second is refused and changes nothing;
// once the first is killed with -9 the lock is free again.
TEST_F(ProjectCommandTest, ASecondRunOfTheSameTargetIsRefusedUntilTheFirstIsGone) {
  save(Json::array({project("g-1", "Game", dir_.at("src"), dir_.at("dst"))}));
  dir_.write("src/Assets/b.txt", "bravo");
  const std::string marker = dir_.at("first-is-writing");
  // The first run, in a process of its own, stops in its first write.
  testing::BackgroundChild first([&] {
    // The hook blocks at the first write, when the run already holds the target's lock. The marker
    // goes through a plain ofstream, which does not pass through the hooked operations, and tells
    // the parent that this point is reached.
    fs::ScopedFaultHook stuck([&](fs::FsOp op, std::string_view) -> fs::Fault {
      if (op == fs::FsOp::kWrite) {
        std::ofstream(marker) << "x";
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
      }
      // Returning no fault lets every other operation go on as usual.
      return std::nullopt;
    });
    auto d = make_core_dispatcher(nullptr);
    CommandOutcome scanned = d->call_and_wait("scan", {{"source", dir_.at("src")},
                                                       {"target", dir_.at("dst")},
                                                       {"scope", scan::scope_to_json(scan::default_scope())},
                                                       {"opId", 1}});
    // If the scan fails the child ends without a marker, and the wait below runs out instead of
    // hanging.
    if (!scanned.ok) testing::end_child(3);
    d->call_and_wait("run_sync", {{"planId", scanned.value["planId"]}, {"opId", 2}});
  });
  // Polls for at most 600 times 100 ms, about a minute, before the test gives up.
  for (int i = 0; i < 600 && !dir_.exists("first-is-writing"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(dir_.exists("first-is-writing")) << "the first run never started writing";

  // Taken while the first run is stuck, so whatever that run already put into the target is part
  // of the baseline and only changes by others show.
  const auto before = snapshot(dir_.at("dst"));
  Ran second = run_program({"sync", "--project", "Game", "--scheduled"});
  EXPECT_EQ(second.code, kExitBusy) << second.err;
  EXPECT_NE(second.err.find("Another sync or undo is running on the target " + dir_.at("dst")), std::string::npos)
      << second.err;
  // A refused run is recorded too: the window sees a skip with the busy reason, although the
  // program exits with kExitBusy.
  Json last = newest("g-1");
  EXPECT_EQ(last["outcome"], "skipped");
  EXPECT_EQ(last["reason"], kTargetBusyFailure);
  // An undo of the target waits its turn too (when there is a run to undo).
  Ran undo = run_program({"undo", dir_.at("dst"), "--yes"});
  EXPECT_TRUE(undo.code == kExitBusy || undo.code == kExitNothingToUndo) << undo.code << ": " << undo.err;
  // Covers both the refused sync and the undo attempted after it.
  EXPECT_EQ(snapshot(dir_.at("dst")), before);

  // The killed process gets no chance to clean up, so the third run also shows that what it left
  // in the target does not stop a later sync.
  first.kill_hard();
  Ran third = run_program({"sync", "--project", "Game", "--scheduled"});
  EXPECT_EQ(third.code, kExitOk) << third.err;
  EXPECT_EQ(dir_.read("dst/Assets/b.txt"), "bravo");
  EXPECT_EQ(newest("g-1")["outcome"], "synced");
}

// The words of an ExecStart= line as systemd reads them.
std::vector<std::string> exec_start_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    // Set before the character is examined, so an empty pair of quotes still counts as a word.
    in_word = true;
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < line.size()) {
      // The escaped character is consumed here, so an escaped quote is added to the word and
      // doesn't open or close a quoted part. Other than n and t, a character stands for itself.
      char n = line[++i];
      word += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
      word += c;
      ++i;
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to end it.
  if (in_word) words.push_back(word);
  return words;
}

// Returns the rest of the first line that begins with `start`, or an empty string when there is
// none; the word splitter then returns no words and the caller's check fails.
std::string line_starting(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  return "";
}

TEST_F(ProjectCommandTest, TheUnitsPassSystemdsOwnCheck) {
  auto analyze = fs::run_captured("systemd-analyze", {"--version"});
  if (!analyze.ok() || analyze->code != 0) GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
  const std::string id = "g-1";
  // Percent signs, quotes and dollar signs have a meaning of their own in unit files, so this name
  // fails the check if it is not escaped.
  const std::string name = "Game 100% \"done\" $HOME";
  const ScheduleUnitNames names = schedule_unit_names(id);
  const ProjectSchedule schedules[] = {
      {ProjectSchedule::Kind::kDaily, 2, 30, 0, false},
      {ProjectSchedule::Kind::kHours, 0, 0, 6, true},
      {ProjectSchedule::Kind::kLogin, 0, 0, 0, false},
  };
  for (const ProjectSchedule& schedule : schedules) {
    SCOPED_TRACE(schedule_to_json(schedule).dump());
    const std::string service = service_unit_text(program_under_test(), id, name, schedule, dir_.at("config"));
    dir_.write("units/" + names.service, service);
    // The service is always checked; the timer joins the same call when there is one, since the
    // log-in schedule has none.
    std::vector<std::string> args = {"verify", "--man=no", dir_.at("units/" + names.service)};
    auto timer = timer_unit_text(id, name, schedule);
    EXPECT_EQ(timer.has_value(), schedule.kind != ProjectSchedule::Kind::kLogin);
    if (timer) {
      EXPECT_NE(timer->find("\nPersistent=true\n"), std::string::npos) << *timer;
      dir_.write("units/" + names.timer, *timer);
      args.push_back(dir_.at("units/" + names.timer));
    }
    auto verified = fs::run_captured("systemd-analyze", args);
    ASSERT_TRUE(verified.ok()) << verified.error().text();
    EXPECT_EQ(verified->code, 0) << verified->err << "\n" << service << (timer ? *timer : "");
    // The next schedule reuses the same file names, so a timer left here would still lie beside
    // the log-in service.
    testing::remove_tree(dir_.at("units"));
  }
}

// The service's own command line, run as it stands, with the settings
// folder it names.
TEST_F(ProjectCommandTest, TheServicesCommandLineMirrorsTheProject) {
  const std::string id = "g-1";
  save(Json::array({project(id, "Game", dir_.at("src"), dir_.at("dst"))}));
  const ProjectSchedule daily{ProjectSchedule::Kind::kDaily, 2, 30, 0, false};
  const std::string service = service_unit_text(program_under_test(), id, "Game", daily, dir_.at("config"));
  std::vector<std::string> words = exec_start_words(line_starting(service, "ExecStart="));
  // The program, then `sync`, `--project`, the id and `--scheduled`. A path with a blank that was
  // not quoted would give more words.
  ASSERT_EQ(words.size(), 5u) << service;
  EXPECT_EQ(words[0], program_under_test());
  EXPECT_EQ(exec_start_words(line_starting(service, "Environment=")),
            std::vector<std::string>{"XDG_CONFIG_HOME=" + dir_.at("config")});
  // The test's own settings folder is taken away and HOME points elsewhere, so the run can find
  // the project only through the folder written in the unit.
  testing::ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
  testing::ScopedEnv home("HOME", dir_.at("elsewhere"));
  std::vector<std::string> args(words.begin() + 1, words.end());
  // Builds `env XDG_CONFIG_HOME=... program sync ...`: `env` sets the variable and then starts the
  // program, standing in for the unit's `Environment=` line.
  args.insert(args.begin(), {"XDG_CONFIG_HOME=" + dir_.at("config"), words[0]});
  auto ran = fs::run_captured("env", args);
  ASSERT_TRUE(ran.ok()) << ran.error().text();
  EXPECT_EQ(ran->code, kExitOk) << ran->err;
  EXPECT_EQ(dir_.read("dst/Assets/a.txt"), "alpha");
  EXPECT_FALSE(dir_.exists("dst/Assets/old.txt"));
  // Shows that `--scheduled` from the unit's command line reached the record.
  EXPECT_EQ(newest(id)["trigger"], "scheduled");
}

TEST_F(ProjectCommandTest, SetScheduleWritesAndRemovesTheUnitsAndRefusesBadInput) {
  auto probe = fs::run_captured("systemctl", {"--user", "show-environment"});
  if (probe.ok() && probe->code == 0)
    GTEST_SKIP() << "a systemd user instance answers here, and this test would change its units";
  auto d = make_core_dispatcher(nullptr);
  const std::string units = dir_.at("config/systemd/user");
  const ScheduleUnitNames names = schedule_unit_names("g-1");
  struct Bad {
    Json args;
    const char* error;
  };
  // An impossible hour, an interval that is not offered (the listed ones all divide 24, which 7
  // does not) and an empty project id.
  const Bad bad[] = {
      {{{"projectId", "g-1"}, {"schedule", {{"kind", "daily"}, {"time", "25:00"}}}},
       "The time 25:00 is not a time of day (00:00 to 23:59)."},
      {{{"projectId", "g-1"}, {"schedule", {{"kind", "hours"}, {"everyHours", 7}}}},
       "The schedule runs every 1, 2, 3, 4, 6, 8 or 12 hours, not every 7."},
      {{{"projectId", ""}, {"schedule", {{"kind", "login"}}}},
       "Invalid argument `projectId` for command `set_schedule`: empty."},
  };
  for (const Bad& b : bad) {
    CommandOutcome refused = d->call_and_wait("set_schedule", b.args);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, b.error);
  }
  // The arguments are refused before any file work: not even the parent folder of the units has
  // been created.
  EXPECT_FALSE(dir_.exists("config/systemd"));

  CommandOutcome set = d->call_and_wait(
      "set_schedule", {{"projectId", "g-1"},
                       {"projectName", "Game"},
                       {"schedule", {{"kind", "daily"}, {"time", "03:15"}, {"onlyWhenTargetPresent", true}}}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_EQ(set.value["schedule"]["time"], "03:15");
  EXPECT_EQ(set.value["timer"], names.timer);
  EXPECT_EQ(set.value["unitsFolder"], units);
  // The time 03:15 becomes a calendar entry for every day with the seconds filled in as 00.
  EXPECT_NE(dir_.read("config/systemd/user/" + names.timer).find("OnCalendar=*-*-* 03:15:00\n"), std::string::npos);
  // The unit names the project by its id, which stays unambiguous when two projects share a name.
  EXPECT_NE(dir_.read("config/systemd/user/" + names.service).find(" \"sync\" \"--project\" \"g-1\" \"--scheduled\"\n"),
            std::string::npos);
  // Without a user instance the units are still written, and the caller gets the command that
  // would load and enable them.
  EXPECT_EQ(set.value["command"], "systemctl --user daemon-reload && systemctl --user enable --now " + names.timer);
  EXPECT_EQ(set.value["systemd"], false);
  EXPECT_NE(set.value["message"].get<std::string>().find("No systemd user instance answered"), std::string::npos)
      << set.value.dump();
  CommandOutcome got = d->call_and_wait("get_schedule", {{"projectId", "g-1"}});
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.value["unitsPresent"], true);
  EXPECT_EQ(got.value["timer"], names.timer);

  // At log-in: the service alone, wanted by the session.
  CommandOutcome login = d->call_and_wait(
      "set_schedule", {{"projectId", "g-1"}, {"projectName", "Game"}, {"schedule", {{"kind", "login"}}}});
  ASSERT_TRUE(login.ok) << login.error;
  // The timer of the daily schedule set before must be gone, or the project would run at 03:15 as
  // well as at log-in.
  EXPECT_FALSE(dir_.exists("config/systemd/user/" + names.timer));
  EXPECT_NE(dir_.read("config/systemd/user/" + names.service).find("WantedBy=default.target"), std::string::npos);

  // Off, and a removed project, leave no unit and no record behind.
  OutsideRun run;
  // Adds a record first, so that finding none at the end means it was removed and not that it
  // never existed.
  ASSERT_EQ(append_outside_run(runs_folder(), "g-1", run), "");
  // The second command finds the units already removed by the first and must still succeed.
  for (const char* command : {"set_schedule", "remove_schedule"}) {
    SCOPED_TRACE(command);
    CommandOutcome off = d->call_and_wait(command, {{"projectId", "g-1"}, {"schedule", {{"kind", "off"}}}});
    ASSERT_TRUE(off.ok) << off.error;
    EXPECT_FALSE(dir_.exists("config/systemd/user/" + names.service));
    EXPECT_FALSE(dir_.exists("config/systemd/user/" + names.timer));
  }
  // Checked after both commands, so this does not tell which of them removed the record.
  EXPECT_TRUE(newest("g-1").is_null());
}

}  // namespace
}  // namespace vellamir::cli
