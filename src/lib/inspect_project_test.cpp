/*
 * Builds small folder trees in a temporary directory, runs inspect_project on them and compares
 * the returned record with values written out by hand. The other entry points get their own
 * checks: parse_project_version on bare strings, and the registered command through a core
 * dispatcher, down to the exact JSON text. The trees are real files, links, pipes and permission
 * bits, so the cases also depend on the file system, for instance on telling `B` from `b`.
 */
#include "lib/inspect_project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "lib/core.h"
#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

using testing::TempDir;
namespace stdfs = std::filesystem;

// Gives the expected comparison path for a path that exists: canonical resolves links and throws
// when something is missing. Only the bytes A to Z are lowered, so a multi-byte letter passes
// through unchanged and its lower case has to be written out in the test.
std::string canonical_lower(const std::string& path) {
  std::string s = stdfs::canonical(path).string();
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c += 32;
  return s;
}

// Joins the names into one string, so a mismatch prints as one line showing order and boundaries:
// {"a", "B"} becomes "[a][B]", an empty list "".
std::string names(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& n : list) out += "[" + n + "]";
  return out;
}

// One row of the table below. Rows are filled by position, so the field order matters; a {} for
// unity_version means no version, and a {} for root_dirs an empty list.
struct FolderCase {
  const char* what;
  std::function<void(const TempDir&)> setup;
  std::string relative;  // the inspected path below the temporary folder
  bool exists;
  bool is_empty;
  bool is_unity_project;
  std::optional<std::string> unity_version;
  std::vector<std::string> root_dirs;
};

const std::string kVersionInProject = "ProjectSettings/ProjectVersion.txt";
// Built from the constant above, so it must stay after it: globals in one source file are
// initialised in the order they are written.
const std::string kVersionFile = "p/" + kVersionInProject;

// Each row changes one thing about the folder `p`. In the oversized row a valid version line comes
// first and 2 MiB of filler follows, so the expected null shows that the file is turned down for
// its size, not for its text.
TEST(InspectProjectTest, FolderCases) {
  const std::vector<FolderCase> cases = {
      {"new empty folder", [](const TempDir& t) { t.mkdir("p"); }, "p", true, true, false, {}, {}},
      {"only files",
       [](const TempDir& t) {
         t.write("p/a.txt", "a");
         t.write("p/.hidden", "");
       },
       "p",
       true,
       false,
       false,
       {},
       {}},
      {"a file", [](const TempDir& t) { t.write("p", "x"); }, "p", false, false, false, {}, {}},
      {"missing folder", [](const TempDir&) {}, "p", false, false, false, {}, {}},
      {"trailing space is not trimmed", [](const TempDir& t) { t.mkdir("p"); }, "p ", false, false, false, {}, {}},
      {"order by lower case, link left out",
       [](const TempDir& t) {
         // Plain byte order would put `Library` before `assets`, since 'L' is 0x4C and 'a' is
         // 0x61; comparing in lower case reverses them. The lower-case `assets` also must not
         // count as Assets, hence no Unity project.
         t.mkdir("p/Library");
         t.mkdir("p/assets");
         t.mkdir("p/ProjectSettings");
         t.mkdir("elsewhere");
         // The link leads to a folder that exists, so its absence from the list comes from being a
         // link and not from leading nowhere.
         t.symlink("p/Packages", t.at("elsewhere"));
         t.write("p/readme.md", "");
       },
       "p",
       true,
       false,
       false,
       {},
       {"assets", "Library", "ProjectSettings"}},
      {"ties by name, non-ASCII after ASCII",
       [](const TempDir& t) {
         // `B` and `b` have the same lower-case key and fall back to the names themselves, where
         // 'B' (0x42) precedes 'b' (0x62). They are created the other way round, so creation order
         // cannot pass for sorting.
         for (const char* n : {"b", "\xC3\x84", "B", "a", "_x", ".git"}) t.mkdir(std::string("p/") + n);
       },
       "p",
       true,
       false,
       false,
       {},
       {".git", "_x", "a", "B", "b", "\xC3\x84"}},
      {"name that is not UTF-8 is skipped but counts as an item",
       [](const TempDir& t) { t.mkdir("p/bad\xFF"); },
       "p",
       true,
       false,
       false,
       {},
       {}},
      {"Assets through a link still makes a Unity project",
       [](const TempDir& t) {
         // The two rules differ here: the project check follows the link, while the folder list
         // leaves it out, so Assets counts but is not listed.
         t.mkdir("real-assets");
         t.symlink("p/Assets", t.at("real-assets"));
         t.write(kVersionFile, "m_EditorVersion: 2022.3.10f1\n");
       },
       "p",
       true,
       false,
       true,
       "2022.3.10f1",
       {"ProjectSettings"}},
      {"version read without Assets",
       [](const TempDir& t) { t.write(kVersionFile, "m_EditorVersion: 2021.3.5f1\r\n"); },
       "p",
       true,
       false,
       false,
       "2021.3.5f1",
       {"ProjectSettings"}},
      {"Assets is a file",
       [](const TempDir& t) {
         t.write("p/Assets", "");
         t.mkdir("p/ProjectSettings");
       },
       "p",
       true,
       false,
       false,
       {},
       {"ProjectSettings"}},
      {"Assets is a dangling link",
       [](const TempDir& t) {
         t.symlink("p/Assets", t.at("gone"));
         t.mkdir("p/ProjectSettings");
       },
       "p",
       true,
       false,
       false,
       {},
       {"ProjectSettings"}},
      {"the project itself through a link",
       [](const TempDir& t) {
         // Only links inside the inspected folder are left out; a link that is itself the
         // inspected path is followed and its target's folders are listed.
         t.mkdir("real/Assets");
         t.mkdir("real/ProjectSettings");
         t.symlink("p", t.at("real"));
       },
       "p",
       true,
       false,
       true,
       {},
       {"Assets", "ProjectSettings"}},
      {"a dangling link", [](const TempDir& t) { t.symlink("p", t.at("gone")); }, "p", false, false, false, {}, {}},
      {"version file not UTF-8",
       [](const TempDir& t) { t.write(kVersionFile, "m_EditorVersion: 2022.1\xFF\n"); },
       "p",
       true,
       false,
       false,
       {},
       {"ProjectSettings"}},
      {"version file is a folder",
       [](const TempDir& t) { t.mkdir(kVersionFile); },
       "p",
       true,
       false,
       false,
       {},
       {"ProjectSettings"}},
      {"version file is a named pipe no one writes to",
       [](const TempDir& t) {
         t.mkdir("p/ProjectSettings");
         // Opening a pipe for reading normally blocks until a writer appears, so a reader that did
         // not check the file type first would hang here rather than fail. ASSERT_EQ returns only
         // from this lambda; the loop still goes on to inspect the folder.
         ASSERT_EQ(std::system(("mkfifo '" + t.at(kVersionFile) + "'").c_str()), 0);
       },
       "p",
       true,
       false,
       false,
       {},
       {"ProjectSettings"}},
      {"version file is an endless device",
       [](const TempDir& t) {
         t.mkdir("p/ProjectSettings");
         // Reading this device never reaches an end, so reading the whole file would not finish.
         t.symlink(kVersionFile, "/dev/zero");
       },
       "p",
       true,
       false,
       false,
       {},
       {"ProjectSettings"}},
      {"version file far too large to be one",
       [](const TempDir& t) { t.write(kVersionFile, "m_EditorVersion: 2022.3.1f1\n" + std::string(2 << 20, '#')); },
       "p",
       true,
       false,
       false,
       {},
       {"ProjectSettings"}},
      {"version file through a linked ProjectSettings",
       [](const TempDir& t) {
         t.write("settings/ProjectVersion.txt", "m_EditorVersion: 6000.0.23f1");
         t.mkdir("p/Assets");
         t.symlink("p/ProjectSettings", t.at("settings"));
       },
       "p",
       true,
       false,
       true,
       "6000.0.23f1",
       {"Assets"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each row, so that nothing from an earlier setup is left under `p`.
    TempDir t;
    c.setup(t);
    ProjectInfo info = inspect_project(t.at(c.relative));
    EXPECT_EQ(info.path, t.at(c.relative));
    EXPECT_EQ(info.exists, c.exists);
    EXPECT_EQ(info.is_empty, c.is_empty);
    EXPECT_EQ(info.is_unity_project, c.is_unity_project);
    EXPECT_EQ(info.unity_version, c.unity_version);
    EXPECT_EQ(names(info.root_dirs), names(c.root_dirs));
    // Holds for missing folders and files too: only a blank path has no comparison form.
    EXPECT_FALSE(info.compare_path.empty());
  }
}

TEST(InspectProjectTest, BlankPathsInspectNothing) {
  // The last path consists only of multi-byte Unicode spaces, so testing for ASCII whitespace
  // alone would not be enough.
  for (std::string p : {"", "   ", "\t\n", "\xC2\xA0\xE3\x80\x80\xE2\x80\xAF"}) {
    ProjectInfo info = inspect_project(p);
    // The path comes back untrimmed even when blank. It goes through dump() because a tab or
    // newline must appear escaped in the expected text.
    EXPECT_EQ(to_json_text(project_info_to_json(info)), R"({"path":)" + nlohmann::ordered_json(p).dump() +
                                                            R"(,"exists":false,"isEmpty":false,"isUnityProject":false,)"
                                                            R"("unityVersion":null,"rootDirs":[],"comparePath":""})");
  }
}

TEST(InspectProjectTest, ComparePathFollowsTheScanRules) {
  TempDir t;
  t.mkdir("Proj");
  t.write("Proj/File.TXT", "");
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the `b`
  // and `e` of "ber" would become part of \x9C.
  t.mkdir(
      "\xC3\x9C"
      "ber");  // Über
  t.symlink("Link", t.at("Proj"));
  // The temporary folder may itself lie behind a link, and compare_path has links resolved, so the
  // expected prefix must be resolved as well.
  const std::string base = canonical_lower(t.path());
  struct Case {
    std::string relative;
    std::string expected;  // below the lower-cased canonical temporary folder
  };
  const std::vector<Case> cases = {
      {"Proj", "/proj"},
      {"Proj/", "/proj"},
      {"Proj/File.TXT", "/proj/file.txt"},              // a file still gets a key
      {"Proj/New Folder/Sub", "/proj/new folder/sub"},  // through the nearest ancestor
      {"Link", "/proj"},                                // links resolved
      {"\xC3\x9C"
       "ber",
       "/\xC3\xBC"
       "ber"},  // full Unicode lower case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(inspect_project(t.at(c.relative)).compare_path, base + c.expected);
  }
}

TEST(InspectProjectTest, PathWithNulByteNamesNoFolder) {
  TempDir t;
  t.mkdir("p");
  // The one-character string is built by length, as a literal would end at the NUL. Cut off at
  // that byte the path would name the existing folder `p`, so the expected false shows that it is
  // not shortened.
  std::string p = t.at("p") + std::string(1, '\0') + "x";
  ProjectInfo info = inspect_project(p);
  EXPECT_EQ(info.path, p);
  EXPECT_FALSE(info.exists);
  EXPECT_TRUE(info.root_dirs.empty());
}

// Root ignores permission bits: the capabilities are dropped for this thread.
TEST(InspectProjectTest, UnreadableFolders) {
  VELLAMIR_SKIP_WITHOUT_PERMISSION_BITS();
  TempDir t;
  // Apart from its permissions this is a complete Unity project with a version, so every blank
  // field below is due to the closed folder.
  t.mkdir("closed/Assets");
  t.mkdir("closed/ProjectSettings");
  t.write("closed/" + kVersionInProject, "m_EditorVersion: 1\n");
  t.mkdir("unsearchable/Sub");
  t.write("version-closed/" + kVersionInProject, "m_EditorVersion: 2\n");
  stdfs::permissions(t.at("closed"), stdfs::perms::none);
  // Read without search permission lets the names be listed but not the entries behind them be
  // examined.
  stdfs::permissions(t.at("unsearchable"), stdfs::perms::owner_read);
  stdfs::permissions(t.at("version-closed/" + kVersionInProject), stdfs::perms::none);

  testing::ScopedNoDacOverride no_override;
  // Without this check the expectations below could fail merely because the permission bits have
  // no effect.
  ASSERT_TRUE(testing::permission_bits_enforced());

  // Cannot be listed at all: not empty, no folders, nothing below readable.
  ProjectInfo closed = inspect_project(t.at("closed"));
  // Finding out that a folder exists needs search permission on its parent only, not on the folder
  // itself.
  EXPECT_TRUE(closed.exists);
  EXPECT_FALSE(closed.is_empty);
  EXPECT_TRUE(closed.root_dirs.empty());
  EXPECT_FALSE(closed.is_unity_project);
  EXPECT_EQ(closed.unity_version, std::nullopt);

  // Listed, but no entry can be read: the entries count, none is a folder.
  ProjectInfo unsearchable = inspect_project(t.at("unsearchable"));
  EXPECT_TRUE(unsearchable.exists);
  EXPECT_FALSE(unsearchable.is_empty);
  EXPECT_TRUE(unsearchable.root_dirs.empty());

  ProjectInfo version_closed = inspect_project(t.at("version-closed"));
  EXPECT_EQ(version_closed.root_dirs, std::vector<std::string>{"ProjectSettings"});
  EXPECT_EQ(version_closed.unity_version, std::nullopt);
}

TEST(InspectProjectTest, VersionLines) {
  struct Case {
    std::string text;
    std::optional<std::string> version;
  };
  // The key must be followed directly by its colon, which rules out the longer WithRevision key.
  // The first line with a value wins: in the third row the first line has none and is passed over,
  // and the second gives 6000.0.23f1. Whitespace is trimmed at the ends, Unicode spaces included,
  // but kept inside, as in "2022.3.1f1 beta two".
  const std::vector<Case> cases = {
      {"m_EditorVersion: 2022.3.10f1\nm_EditorVersionWithRevision: 2022.3.10f1 (ff3792e53c62)\n", "2022.3.10f1"},
      {"m_EditorVersionWithRevision: 2022.3.10f1 (ff3792e53c62)\nm_EditorVersion: 2022.3.10f1\n", "2022.3.10f1"},
      {"m_EditorVersion:\n  m_EditorVersion:  6000.0.23f1 \n", "6000.0.23f1"},
      {"m_editorversion: 2021.1\n", std::nullopt},
      {"m_EditorVersionWithRevision: 2022.3.10f1\n", std::nullopt},
      {"x m_EditorVersion: 1\n", std::nullopt},
      {"m_EditorVersion: 2020.1.0f1\r\nm_EditorVersion: 2\r\n", "2020.1.0f1"},
      {"m_EditorVersion:2019.4.1f1", "2019.4.1f1"},
      {"m_EditorVersion: 2022.3.1f1 beta two", "2022.3.1f1 beta two"},
      {"\xC2\xA0m_EditorVersion:\xE3\x80\x80"
       "2021.3.5f1\xC2\x85\n",
       "2021.3.5f1"},
      {"m_EditorVersion: \t\r\n", std::nullopt},
      {"", std::nullopt},
      {"\n\n", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_project_version(c.text), c.version) << c.text;
  }
}

TEST(InspectProjectTest, CommandAnswersTheRecordInFieldOrder) {
  TempDir t;
  t.mkdir("p/Assets");
  t.mkdir("p/ProjectSettings");
  t.write(kVersionFile, "m_EditorVersion: 2022.3.10f1\n");
  auto dispatcher = make_core_dispatcher([](const std::string&, const nlohmann::ordered_json&) {});

  CommandOutcome ok = dispatcher->call_and_wait("inspect_project", {{"path", t.at("p")}});
  ASSERT_TRUE(ok.ok) << ok.error;
  // Compared as text because comparing parsed values could miss a change in field order. The path
  // is inserted unescaped, which works while the temporary path holds no quote or backslash.
  EXPECT_EQ(to_json_text(ok.value),
            R"({"path":")" + t.at("p") +
                R"(","exists":true,"isEmpty":false,"isUnityProject":true,"unityVersion":"2022.3.10f1",)"
                R"("rootDirs":["Assets","ProjectSettings"],"comparePath":")" +
                canonical_lower(t.at("p")) + R"("})");

  // Spelled out as an object because an empty {} would build a JSON null instead.
  CommandOutcome missing = dispatcher->call_and_wait("inspect_project", nlohmann::ordered_json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "Invalid argument `path` for command `inspect_project`: missing required key.");
  CommandOutcome wrong = dispatcher->call_and_wait("inspect_project", {{"path", 5}});
  EXPECT_FALSE(wrong.ok);
  // Only the argument's name is checked here, which leaves the rest of the wording for a wrong
  // type free to change.
  EXPECT_NE(wrong.error.find("`path`"), std::string::npos);
}

}  // namespace
}  // namespace vellamir
