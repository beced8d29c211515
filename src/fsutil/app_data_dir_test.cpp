/*
 * Runs app_data_folder over a table of environment settings and compares the path, the error
 * sentence and ok() for each row. The rows cover the order of preference between the two variables
 * and show that unset, empty and relative values are all passed over.
 */
#include "fsutil/app_data_dir.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/scoped_env.h"

namespace vellamir::fs {
namespace {

using testing::ScopedEnv;

TEST(AppDataFolderTest, ConfigHomeThenHome) {
  const std::string kNoFolder =
      "Couldn't find the application-data folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder.";
  struct Case {
    // nullopt means the variable is unset, which is a different input from "" even though both
    // must give the same result.
    std::optional<std::string> xdg, home;
    std::string path, error;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/de.corvatek.vellamir", ""},
      {"/cfg/", std::nullopt, "/cfg/de.corvatek.vellamir", ""},
      {std::nullopt, "/home/u", "/home/u/.config/de.corvatek.vellamir", ""},
      {"", "/home/u", "/home/u/.config/de.corvatek.vellamir", ""},
      {"relative/cfg", "/home/u", "/home/u/.config/de.corvatek.vellamir", ""},
      {std::nullopt, std::nullopt, "", kNoFolder},
      {"", "", "", kNoFolder},
      {"cfg", "home", "", kNoFolder},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    AppDataFolder f = app_data_folder("de.corvatek.vellamir");
    // The inputs are printed because every row fails on the same source line.
    EXPECT_EQ(f.path, c.path) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    EXPECT_EQ(f.error, c.error);
    EXPECT_EQ(f.ok(), c.error.empty());
  }
}

}  // namespace
}  // namespace vellamir::fs
