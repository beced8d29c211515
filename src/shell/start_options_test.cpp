// The window's own start-up arguments.
#include "shell/start_options.h"

#include <gtest/gtest.h>

namespace vellamir::shell {
namespace {

// Each row is parsed from scratch and ends either in an accepted result, with or without a
// project, or in one exact error text.
TEST(StartOptions, AProjectToOpenOnIsTakenAndAMissingIdRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* project;  // nullptr: none
    const char* error;    // nullptr: accepted
  };
  // Unknown arguments are skipped, the word after --project is taken even when it starts with
  // dashes, and a repeated option's last id wins.
  const Case cases[] = {
      {{}, nullptr, nullptr},
      {{"--project", "g-1"}, "g-1", nullptr},
      {{"--project=g-1"}, "g-1", nullptr},
      {{"--unknown", "--project", "--odd id"}, "--odd id", nullptr},
      {{"--project", "a", "--project", "b"}, "b", nullptr},
      {{"--project"}, nullptr, "--project needs a project's id"},
      {{"--project="}, nullptr, "--project needs a project's id"},
      {{"--project", ""}, nullptr, "--project needs a project's id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto parsed = parse_start_options(c.args);
    // Stops the test on a mismatch, since the value or error read below would be missing.
    ASSERT_EQ(parsed.ok(), c.error == nullptr);
    if (!parsed) {
      EXPECT_EQ(parsed.error(), c.error);
      continue;
    }
    EXPECT_EQ(parsed->open_project.has_value(), c.project != nullptr);
    if (c.project) EXPECT_EQ(*parsed->open_project, c.project);
  }
}

}  // namespace
}  // namespace vellamir::shell
