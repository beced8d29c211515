/*
 * Checks which folder the picker starts in, using a small real folder tree, and from which portal
 * version on the desktop's picker is used.
 */
#include "shell/folder_picker_start.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace vellamir::shell {
namespace {

TEST(FolderPickerStart, TheFieldThenBesideTheLastChoiceThenHome) {
  testing::TempDir t;
  t.mkdir("Games/Game");
  t.write("Games/notes.txt", "not a folder");
  // Never created here: home is the last resort and is returned without a check that it exists.
  const std::string home = t.at("home");
  struct Case {
    const char* name;
    std::string requested;
    std::string last_chosen;
    std::string start;
  };
  // "Games/New/Deeper" loses "Deeper", then "New", and stops at "Games", the first folder that
  // exists. In the row where the field wins, the last choice alone would have given "Games/Game",
  // so the result shows which one was used.
  const Case cases[] = {
      {"the field's folder", t.at("Games/Game"), "", t.at("Games/Game")},
      {"a trailing slash", t.at("Games/Game/"), "", t.at("Games/Game")},
      {"a folder still to be made: the nearest above it", t.at("Games/New/Deeper"), "", t.at("Games")},
      {"below a file: the folder holding it", t.at("Games/notes.txt/x"), "", t.at("Games")},
      {"nothing in the field: beside the last choice", "", t.at("Games/Game"), t.at("Games")},
      {"the field wins over the last choice", t.at("Games"), t.at("Games/Game/Sub"), t.at("Games")},
      {"only the root above it: home", "/no-such-top-folder-vellamir/x", "", home},
      {"a relative path says nothing", "Games", "", home},
      {"nothing at all: home", "", "", home},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder_picker_start(c.requested, c.last_chosen, home), c.start) << c.name;
  }
}

// Versions 3 and 4 sit on either side of the limit, so moving it by one in either direction fails
// here.
TEST(FolderPickerStart, OnlyAPortalThatOpensInAFolderIsUsed) {
  EXPECT_FALSE(portal_opens_in_a_folder(0));  // none runs
  EXPECT_FALSE(portal_opens_in_a_folder(3));  // opens on "Recent" whatever it is asked
  EXPECT_TRUE(portal_opens_in_a_folder(4));
}

}  // namespace
}  // namespace vellamir::shell
