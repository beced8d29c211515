#include "update/deb_installer.h"

#include <gtest/gtest.h>

namespace vellamir::update {
namespace {

// Stands in for dpkg-query and pkexec: records every program started and
// answers from a table. Never starts anything.
struct StandInPrograms {
  // The fields are filled by position in the case tables, so their order matters: {126, "",
  // "text"} is an exit code, empty standard output and standard error.
  struct Answer {
    int code = 0;
    std::string out;
    std::string err;
    bool cannot_start = false;
  };
  std::map<std::string, Answer> answers;
  std::vector<std::string> started;

  // The returned function holds a pointer to this object, so the object must stay in place for as
  // long as the installer may run programs. The tests declare it before the installer for that
  // reason.
  ProgramRunner runner() {
    return [this](const std::string& program, const std::vector<std::string>& args) -> fs::Result<fs::ProcessOutput> {
      std::string line = program;
      for (const auto& arg : args) line += " " + arg;
      // Recorded before the answer is looked up, so a program that cannot start is still listed.
      started.push_back(line);
      // A program missing from the table gets a default Answer: exit code 0 and no output.
      const Answer& answer = answers[program];
      if (answer.cannot_start) return fs::OsError::of(fs::OsError::Kind::kNotFound);
      fs::ProcessOutput out;
      out.code = answer.code;
      out.out = answer.out;
      out.err = answer.err;
      return out;
    };
  }
};

TEST(DebInstaller, OnlyTheCopyInstalledFromThePackageMayInstall) {
  struct Case {
    const char* name;
    std::string running;
    StandInPrograms::Answer query;
    std::string refusal;  // "" when allowed
  };
  // The path and the package database must both agree. The build folder is refused although the
  // query answers "installed", and "config-files" is refused although dpkg-query ends with code 0,
  // so the printed status counts and not just the exit code.
  const Case cases[] = {
      {"installed", "/usr/bin/vellamir", {0, "installed", ""}, ""},
      {"run from a build folder",
       "/home/me/vellamir/build/src/shell/vellamir",
       {0, "installed", ""},
       "This copy of Vellamir was not installed from its package (it runs from "
       "/home/me/vellamir/build/src/shell/vellamir), so it cannot install updates. Install the package to receive "
       "updates."},
      {"binary copied to /usr/bin by hand",
       "/usr/bin/vellamir",
       {1, "", "dpkg-query: no packages found matching vellamir"},
       "This copy of Vellamir was not installed from its package (the package database does not list vellamir as "
       "installed), so it cannot install updates."},
      {"package removed but its files left",
       "/usr/bin/vellamir",
       {0, "config-files", ""},
       "This copy of Vellamir was not installed from its package (the package database does not list vellamir as "
       "installed), so it cannot install updates."},
      {"no package database",
       "/usr/bin/vellamir",
       {0, "", "", true},
       "Could not ask the package database about Vellamir: No such file or directory (os error 2)."},
  };
  for (const Case& c : cases) {
    StandInPrograms programs;
    programs.answers["dpkg-query"] = c.query;
    DebInstaller installer({}, c.running, programs.runner());
    EXPECT_EQ(installer.refusal().value_or(""), c.refusal) << c.name;
    // An empty list passes because a copy in the wrong place can be refused by its path alone,
    // with no query.
    EXPECT_TRUE(programs.started.empty() ||
                programs.started[0] == "dpkg-query --show --showformat=${db:Status-Status} vellamir")
        << c.name;
  }
}

TEST(DebInstaller, InstallsThroughThePrivilegePromptAndExplainsEachOutcome) {
  struct Case {
    const char* name;
    StandInPrograms::Answer pkexec;
    std::string outcome;  // "" on success
  };
  // Codes 126 and 127 come from pkexec itself, other non-zero codes from the helper. Of several
  // error lines the last is quoted: "E: Unmet dependencies.\nE: Broken packages\n" gives "E:
  // Broken packages".
  const Case cases[] = {
      {"installed", {0, "Setting up vellamir (0.2.0) ...", ""}, ""},
      {"prompt dismissed",
       {126, "", "Error executing command as another user: Request dismissed"},
       "The update was not installed: the administrator password prompt was dismissed."},
      {"not authorised",
       {127, "", "Error executing command as another user: Not authorized\n"},
       "The update was not installed: permission to install it was not given (Error executing command as another "
       "user: Not authorized)."},
      {"no agent", {127, "", ""}, "The update was not installed: permission to install it was not given."},
      {"apt failed",
       {100, "Reading package lists...", "E: Unmet dependencies.\nE: Broken packages\n"},
       "The update could not be installed (the installer ended with code 100): E: Broken packages."},
      {"helper refused",
       {2, "", "install-update: the package is not vellamir 0.2.0\n"},
       "The update could not be installed (the installer ended with code 2): install-update: the package is not "
       "vellamir 0.2.0."},
      {"no pkexec",
       {0, "", "", true},
       "The privilege prompt (/usr/bin/pkexec) could not be started: No such file or directory (os error 2)."},
  };
  for (const Case& c : cases) {
    StandInPrograms programs;
    programs.answers["/usr/bin/pkexec"] = c.pkexec;
    DebInstaller installer({}, "/usr/bin/vellamir", programs.runner());
    EXPECT_EQ(installer.install("/tmp/vellamir-update-x/1-vellamir_0.2.0.deb", *parse_version("v0.2.0")).value_or(""),
              c.outcome)
        << c.name;
    // Comparing the whole list also shows that install() starts nothing but pkexec. The version
    // arrives as 0.2.0 although it was parsed from "v0.2.0".
    EXPECT_EQ(
        programs.started,
        std::vector<std::string>{
            "/usr/bin/pkexec /usr/libexec/vellamir/install-update /tmp/vellamir-update-x/1-vellamir_0.2.0.deb 0.2.0"})
        << c.name;
  }
}

}  // namespace
}  // namespace vellamir::update
