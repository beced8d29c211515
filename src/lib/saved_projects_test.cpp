/*
 * Tests the reading of the settings file, the lookup of a project and the schedule's conversion to
 * and from JSON. The first two tests write one shared sample file whose records need repair in
 * different ways, read it back through read_saved_settings and check the result or the exact
 * lookup messages. The others go through tables of cases in which a null error means success.
 * Every test that touches a file works in its own temporary folder.
 */
#include "lib/saved_projects.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace vellamir {
namespace {

// Two projects share a name; one has no name and shows its source's.
constexpr const char* kSettings = R"({
  "projects": [
    {"id": "p-1", "name": "Game", "source": "/w/game", "target": "/b/game",
     "scope": {"includeRootFiles": false, "folders": [" Assets ", "assets", "Library", "Packages"]},
     "targetAck": true, "lastRun": null},
    {"id": "p-2", "name": "Tools", "source": "/w/tools", "target": "/b/tools", "keep": false,
     "schedule": {"kind": "daily", "time": "02:30", "onlyWhenTargetPresent": true}},
    {"id": "p-3", "name": "Tools", "source": "/w/tools2", "target": "/b/tools2"},
    {"id": "p-4", "name": "  ", "source": "/w/Quiet/", "target": null, "scope": "not a scope"},
    "not a record"
  ],
  "appSettings": {"multiThreaded": true, "threads": 40, "keepRuns": 0, "keepDays": 12.4}
})";

// Each odd value in the sample stands for one repair, so a change to kSettings has to be matched
// here and in the lookup test.
TEST(SavedProjectsTest, ReadsTheRecordsAsTheWindowRepairsThem) {
  testing::TempDir dir;
  dir.write("settings.json", kSettings);
  auto read = read_saved_settings(dir.at("settings.json"));
  ASSERT_TRUE(read.ok()) << read.error();
  const SavedSettings& s = read.value();
  // The list holds five entries, but the plain string isn't a record and is dropped.
  ASSERT_EQ(s.projects.size(), 4u);
  const SavedProject& game = s.projects[0];
  // "assets" repeats " Assets " once trimmed and lowercased, and "Library" is not a usable folder
  // name, so two of four names remain.
  EXPECT_EQ(game.scope.folders, (std::vector<std::string>{"Assets", "Packages"}));
  EXPECT_FALSE(game.scope.include_root_files);
  EXPECT_TRUE(game.target_ack);
  // This record has no keep and no schedule, which shows their defaults: keep is on and the
  // schedule is off.
  EXPECT_TRUE(game.keep);
  EXPECT_EQ(game.schedule.kind, ProjectSchedule::Kind::kOff);
  EXPECT_FALSE(s.projects[1].keep);
  EXPECT_EQ(s.projects[1].schedule.kind, ProjectSchedule::Kind::kDaily);
  EXPECT_TRUE(s.projects[1].schedule.only_when_target_present);
  // The name is two spaces, so the shown name comes from the source "/w/Quiet/".
  EXPECT_EQ(display_name(s.projects[3]), "Quiet");
  EXPECT_FALSE(s.projects[3].target.has_value());
  // The scope is a string, so the default one replaces it.
  EXPECT_EQ(s.projects[3].scope.folders, scan::default_scope().folders);
  // Clamped as the window clamps them.
  EXPECT_EQ(s.threads, 32);
  // A keepRuns of 0 is lifted to the lowest value, 1, and does not fall back to the default.
  EXPECT_EQ(s.keep_runs, 1u);
  // 12.4 is rounded to the nearest whole number, 12.
  EXPECT_EQ(s.keep_days, 12u);
}

TEST(SavedProjectsTest, FindsByIdOrNameAndListsTheNamesWhenItCannot) {
  testing::TempDir dir;
  dir.write("settings.json", kSettings);
  auto read = read_saved_settings(dir.at("settings.json"));
  ASSERT_TRUE(read.ok()) << read.error();
  struct Case {
    const char* wanted;
    const char* id;     // found, or null
    const char* error;  // a part of the error
  };
  // The cases cover a name, a name with outer spaces, an id, a name taken from the source, a name
  // in the wrong case and a name that two projects share.
  const Case cases[] = {
      {"Game", "p-1", nullptr},
      {" Game ", "p-1", nullptr},
      {"p-3", "p-3", nullptr},
      {"Quiet", "p-4", nullptr},
      {"game", nullptr,
       "No saved project is named \u201cgame\u201d or has that id. The projects are: \u201cGame\u201d, "
       "\u201cTools\u201d (id p-2), \u201cTools\u201d (id p-3), \u201cQuiet\u201d."},
      {"Tools", nullptr,
       "More than one saved project is named \u201cTools\u201d; name it by its id instead: "
       "\u201cTools\u201d (id p-2), \u201cTools\u201d (id p-3)."},
  };
  for (const Case& c : cases) {
    // Adds the wanted text to a failure message, since the cases share the checks below.
    SCOPED_TRACE(c.wanted);
    auto found = find_saved_project(read.value(), c.wanted);
    if (c.id != nullptr) {
      // Asserted, not just expected, because value() on the next line needs a found project.
      ASSERT_TRUE(found.ok()) << found.error();
      EXPECT_EQ(found.value().id, c.id);
    } else {
      ASSERT_FALSE(found.ok());
      // Compares the whole sentence, so the order of the projects and the choice of which ones
      // show an id are checked too.
      EXPECT_EQ(found.error(), c.error);
    }
  }
}

// Separates files that merely hold no projects, which read without error, from damaged ones, which
// must be reported and left untouched.
TEST(SavedProjectsTest, ADamagedFileIsAnErrorAndAMissingOneHasNoProjects) {
  testing::TempDir dir;
  struct Case {
    const char* content;  // null: no file
    const char* error;    // a part of the error; null: read, with no projects
  };
  const Case cases[] = {
      {nullptr, nullptr},
      {"  \n", nullptr},
      {"{\"appSettings\": {}}", nullptr},
      {"{\"projects\": [", "is damaged: it does not hold one JSON object"},
      {"[1, 2]", "is damaged: it does not hold one JSON object"},
      {"{\"projects\": {\"id\": \"x\"}}", "is damaged: its project list is not a list"},
  };
  for (const Case& c : cases) {
    // A null content would be no valid C string for the trace, hence the replacement text.
    SCOPED_TRACE(c.content ? c.content : "(none)");
    const std::string path = dir.at("settings.json");
    // The cases share one path, so the file of the case before is removed; otherwise a case with
    // null content would read that one.
    testing::remove_tree(path);
    if (c.content) dir.write("settings.json", c.content);
    auto read = read_saved_settings(path);
    if (c.error == nullptr) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_TRUE(read.value().projects.empty());
      // An empty list has its own message, which doesn't try to list projects.
      auto found = find_saved_project(read.value(), "Game");
      ASSERT_FALSE(found.ok());
      EXPECT_NE(found.error().find("There are no saved projects in "), std::string::npos) << found.error();
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
      EXPECT_NE(read.error().find("It was left as it is"), std::string::npos) << read.error();
      // Reads the file again to show that reporting the damage did not change its bytes.
      EXPECT_EQ(dir.read("settings.json"), c.content);
    }
  }
}

// Valid cases spell out onlyWhenTargetPresent because it is written back for every kind; without
// it the comparison would fail. The time cases go to both sides of the limits: 23:59 passes, while
// 24:00 and 12:60 are well written but out of range, and "7:30" fails on its form.
TEST(ProjectScheduleTest, ReadsValidSchedulesAndSaysWhatIsWrongWithOthers) {
  struct Case {
    const char* json;
    const char* error;  // null: valid, and written back as it was read
  };
  const Case cases[] = {
      {R"({"kind":"off","onlyWhenTargetPresent":false})", nullptr},
      {R"({"kind":"daily","time":"00:00","onlyWhenTargetPresent":true})", nullptr},
      {R"({"kind":"daily","time":"23:59","onlyWhenTargetPresent":false})", nullptr},
      {R"({"kind":"hours","everyHours":6,"onlyWhenTargetPresent":false})", nullptr},
      {R"({"kind":"login","onlyWhenTargetPresent":true})", nullptr},
      {R"({"kind":"daily","time":"24:00"})", "The time 24:00 is not a time of day (00:00 to 23:59)."},
      {R"({"kind":"daily","time":"12:60"})", "The time 12:60 is not a time of day (00:00 to 23:59)."},
      {R"({"kind":"daily","time":"7:30"})", "The time \"7:30\" is not written as HH:MM."},
      {R"({"kind":"daily"})", "A daily schedule needs a time of day as HH:MM."},
      {R"({"kind":"hours","everyHours":5})", "The schedule runs every 1, 2, 3, 4, 6, 8 or 12 hours, not every 5."},
      {R"({"kind":"hours","everyHours":0})", "The schedule runs every 1, 2, 3, 4, 6, 8 or 12 hours, not every 0."},
      {R"({"kind":"weekly"})",
       "The schedule kind \"weekly\" is not one of \"off\", \"daily\", \"hours\" or \"login\"."},
      {R"({"kind":"login","onlyWhenTargetPresent":"yes"})", "onlyWhenTargetPresent must be true or false."},
      {R"("daily")", "The schedule is not an object."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto value = nlohmann::ordered_json::parse(c.json);
    auto parsed = parse_schedule(value);
    if (c.error == nullptr) {
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      // ordered_json compares members in their order, so this also fixes the order in which
      // schedule_to_json writes them.
      EXPECT_EQ(schedule_to_json(parsed.value()), value);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace vellamir
