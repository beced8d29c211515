// The settings-file safeguard on real files in temporary folders.
#include "lib/settings_safeguard.h"

#include <cstdlib>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "testing/file_modes.h"
#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

using testing::TempDir;

// A fixed time makes the kept copy's name predictable; kStamp holds the same digits and has to
// change along with it.
constexpr uint64_t kMs = 1'700'000'000'123;
const std::string kStamp = "settings.json.bak-1700000000123";

// Repeats open and close equally often around the leaf: two levels of "[" and "]" around "x" give
// "[[x]]".
std::string nested(int levels, const std::string& open, const std::string& close, const std::string& leaf) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += leaf;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

// An object `levels` deep in all: {"a":[[...]]}.
std::string object_of_depth(int levels) { return "{\"a\":" + nested(levels - 1, "[", "]", "") + "}"; }

// {"k0":0,"k1":1,...}
std::string many_keys(int count) {
  std::string s = "{";
  for (int i = 0; i < count; ++i) s += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // Overwrites the comma after the last pair. With a count of 0 it would overwrite the opening
  // brace instead, so at least one key is needed.
  s.back() = '}';
  return s;
}

// The cases come in pairs around each border: form feeds alone are blank but damage the file next
// to an object, and 128 levels pass where 129 do not. The 200 brackets inside a string show that
// only real nesting counts towards the limit.
TEST(SettingsTextTest, BlankObjectOrDamaged) {
  struct Case {
    std::string name, text;
    SettingsText expected;
  } cases[] = {
      {"empty", "", SettingsText::kBlank},
      {"crlf", "\r\n", SettingsText::kBlank},
      {"form feeds", "\f\f\f", SettingsText::kBlank},
      {"all ascii white space", " \t\n\f\r", SettingsText::kBlank},
      {"vertical tab", "\v", SettingsText::kDamaged},
      {"empty object", "{}", SettingsText::kObject},
      {"object with values", R"( {"projects":[{"id":"x","scope":{"folders":["Assets"]}}],"n":null} )",
       SettingsText::kObject},
      {"json white space around", "\r\n\t {} \n", SettingsText::kObject},
      {"form feed after", "{}\f", SettingsText::kDamaged},
      {"form feed before", "\f{}", SettingsText::kDamaged},
      {"array", "[]", SettingsText::kDamaged},
      {"number", "42", SettingsText::kDamaged},
      {"string", "\"{}\"", SettingsText::kDamaged},
      {"truncated", R"({"projects":[{"id":)", SettingsText::kDamaged},
      {"two objects", "{}{}", SettingsText::kDamaged},
      {"byte-order mark", "\xEF\xBB\xBF{}", SettingsText::kDamaged},
      {"comment", "{} // note", SettingsText::kDamaged},
      {"invalid utf-8", "{\"a\":\"\xFF\"}", SettingsText::kDamaged},
      {"128 levels", object_of_depth(128), SettingsText::kObject},
      {"129 levels", object_of_depth(129), SettingsText::kDamaged},
      {"brackets inside strings", "{\"a\":\"" + std::string(200, '[') + "\\\"\"}", SettingsText::kObject},
  };
  // Prints the case name on a failure, as the texts themselves are often invisible characters.
  for (const auto& c : cases) EXPECT_EQ(classify_settings_text(c.text), c.expected) << c.name;
}

// The keys are deliberately not in alphabetical order, at both levels, so a map that sorts its
// keys would fail the comparison.
TEST(SettingsTextTest, ParseKeepsTheFileKeyOrder) {
  auto value = parse_settings_object(R"({"z":1,"a":2,"m":{"y":1,"b":2}})");
  ASSERT_TRUE(value);
  EXPECT_EQ(to_json_text(*value), R"({"z":1,"a":2,"m":{"y":1,"b":2}})");
  EXPECT_FALSE(parse_settings_object(""));
}

// Each case runs in a folder of its own and checks both the answer and the disk: either the file
// stays byte for byte with no copy beside it, or it is gone and the copy holds the same bytes.
TEST(PrepareSettingsTest, MovesOnlyDamagedFiles) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // nullopt: no file
    bool moved;
  } cases[] = {
      {"no file", std::nullopt, false},
      {"zero bytes", "", false},
      {"crlf only", "\r\n", false},
      {"only form feeds", "\f\f", false},
      {"empty object", "{}", false},
      {"nested values", R"({"projects":[{"a":[1,{"b":null}]}],"appSettings":{"theme":"dark"}})", false},
      {"object then form feed", "{}\f", true},
      {"array", "[]", true},
      {"number", "7", true},
      {"truncated object", "{\"projects\":[", true},
      {"byte-order mark", "\xEF\xBB\xBF{}", true},
      {"129 levels", object_of_depth(129), true},
      // Whatever follows the object, a NUL byte included, is kept aside
      // with it instead of being dropped by the next save.
      {"object, NUL, more", std::string("{\"theme\":\"dark\"}") + '\0' + "{\"projects\":[\"precious\"]}", true},
      {"object then NUL", std::string("{}") + '\0', true},
      {"NUL only", std::string(1, '\0'), true},
      {"many keys", many_keys(100000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    // Without content no file is written, which is how the "no file" case differs from "zero
    // bytes".
    if (c.content) t.write("settings.json", *c.content);
    CommandOutcome out = prepare_settings_file(t.at("settings.json"), kMs);
    ASSERT_TRUE(out.ok) << out.error;
    if (!c.moved) {
      EXPECT_EQ(to_json_text(out.value), "null");
      // A missing file must still be missing afterwards; the check must not create one.
      EXPECT_EQ(t.exists("settings.json"), c.content.has_value());
      if (c.content) {
        EXPECT_EQ(t.read("settings.json"), *c.content);
      }
      EXPECT_FALSE(t.exists(kStamp));
      continue;
    }
    // The answer has to name the very path where the bytes are found below.
    EXPECT_EQ(out.value, t.at(kStamp));
    EXPECT_FALSE(t.exists("settings.json"));
    EXPECT_EQ(t.read(kStamp), *c.content);
  }
}

// The parent folder is missing as well, so this also shows that checking does not create it.
TEST(PrepareSettingsTest, NoFileAndNoFolderCreatesNothing) {
  TempDir t;
  CommandOutcome out = prepare_settings_file(t.at("app/settings.json"), kMs);
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.value.is_null());
  EXPECT_FALSE(t.exists("app"));
}

TEST(PrepareSettingsTest, TakenNamesGetNumberedSuffixes) {
  TempDir t;
  t.write("settings.json", "[1]");
  EXPECT_EQ(prepare_settings_file(t.at("settings.json"), kMs).value, t.at(kStamp));
  // A second damaged file within the same millisecond.
  t.write("settings.json", "[2]");
  // The plain stamp is taken by the first file, so the second goes to "-1", and both contents
  // survive.
  EXPECT_EQ(prepare_settings_file(t.at("settings.json"), kMs).value, t.at(kStamp + "-1"));
  EXPECT_EQ(t.read(kStamp), "[1]");
  EXPECT_EQ(t.read(kStamp + "-1"), "[2]");

  // A folder, or even a dangling link, blocks a name.
  TempDir u;
  // The folder takes the plain name and the dangling link takes "-1", so "-2" is the first free
  // one.
  u.mkdir(kStamp);
  u.symlink(kStamp + "-1", "nowhere");
  u.write("settings.json", "[3]");
  EXPECT_EQ(prepare_settings_file(u.at("settings.json"), kMs).value, u.at(kStamp + "-2"));
  EXPECT_EQ(u.read(kStamp + "-2"), "[3]");
  // Had the link been followed, the data would have been written to its target and "nowhere" would
  // now exist.
  EXPECT_FALSE(u.exists("nowhere"));
}

// Only a missing file counts as nothing to do. Any other read error must be reported, because the
// content, and so whether it is damaged, is unknown.
TEST(PrepareSettingsTest, ReadFailuresOtherThanMissing) {
  TempDir t;
  t.mkdir("settings.json");
  CommandOutcome out = prepare_settings_file(t.at("settings.json"), kMs);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, "Couldn't check the settings file: Is a directory (os error 21)");

  TempDir u;
  u.write("settings.json", "[]");
  // Mode 0200 allows writing but not reading. The folder stays writable, so a rename would
  // succeed; that no copy appears shows that the failed read stopped the command before it.
  testing::set_mode(u.at("settings.json"), 0200);
  testing::ScopedNoDacOverride no_override;
  // Root ignores permission bits, and the read would then succeed. Asserting this first makes the
  // test fail with a clear cause instead of a puzzling one.
  ASSERT_TRUE(testing::permission_bits_enforced());
  out = prepare_settings_file(u.at("settings.json"), kMs);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, "Couldn't check the settings file: Permission denied (os error 13)");
  EXPECT_FALSE(u.exists(kStamp));
}

// A pipe without a writer would block a plain read forever; a pipe, like a
// folder, is refused at once and left where it is.
TEST(PrepareSettingsTest, APipeIsRefusedWithoutWaiting) {
  TempDir t;
  ASSERT_TRUE(testing::make_pipe(t.at("settings.json")));
  CommandOutcome prepared = prepare_settings_file(t.at("settings.json"), kMs);
  EXPECT_FALSE(prepared.ok);
  EXPECT_EQ(prepared.error, "Couldn't check the settings file: Not a regular file");
  // The backup opens the file by a different call than the check does, so it needs its own proof
  // that it does not wait on a pipe.
  CommandOutcome backed_up = backup_settings_file(t.at("settings.json"), kMs);
  EXPECT_FALSE(backed_up.ok);
  EXPECT_EQ(backed_up.error, "Couldn't back up the settings file: Not a regular file");
  EXPECT_FALSE(t.exists(kStamp));
  EXPECT_TRUE(testing::is_pipe(t.at("settings.json")));
}

TEST(PrepareSettingsTest, DamagedFileThatCannotBeMovedStays) {
  TempDir t;
  t.write("app/settings.json", "[]");
  // Mode 0555 lets the folder be listed and entered but not changed, so the file can be read and
  // found damaged while the rename fails.
  testing::set_mode(t.at("app"), 0555);
  testing::ScopedNoDacOverride no_override;
  ASSERT_TRUE(testing::permission_bits_enforced());
  CommandOutcome out = prepare_settings_file(t.at("app/settings.json"), kMs);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, "Couldn't check the settings file: Permission denied (os error 13)");
  // A failed move must leave the original in place with its bytes, since it is the only copy.
  EXPECT_EQ(t.read("app/settings.json"), "[]");
}

// The same stamp twice forces the numbered suffix. The original has to survive both calls, because
// a backup copies where prepare_settings_file moves.
TEST(BackupSettingsTest, TwiceInOneMillisecond) {
  TempDir t;
  t.write("settings.json", R"({"projects":7})");
  EXPECT_EQ(backup_settings_file(t.at("settings.json"), kMs).value, t.at(kStamp));
  EXPECT_EQ(backup_settings_file(t.at("settings.json"), kMs).value, t.at(kStamp + "-1"));
  EXPECT_EQ(t.read("settings.json"), R"({"projects":7})");
  EXPECT_EQ(t.read(kStamp), R"({"projects":7})");
  EXPECT_EQ(t.read(kStamp + "-1"), R"({"projects":7})");
}

// Covers a missing source and a folder that takes no new file; both must give an error rather than
// a path.
TEST(BackupSettingsTest, Failures) {
  TempDir t;
  CommandOutcome out = backup_settings_file(t.at("settings.json"), kMs);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, "Couldn't back up the settings file: No such file or directory (os error 2)");
  EXPECT_FALSE(t.exists(kStamp));

  // The file is readable and valid here, so the error can only come from creating the copy.
  t.write("app/settings.json", "{}");
  testing::set_mode(t.at("app"), 0555);
  testing::ScopedNoDacOverride no_override;
  ASSERT_TRUE(testing::permission_bits_enforced());
  out = backup_settings_file(t.at("app/settings.json"), kMs);
  EXPECT_EQ(out.error, "Couldn't back up the settings file: Permission denied (os error 13)");
}

// Millisecond stamps have 13 digits from September 2001 until the year 2286, so a value in
// seconds, with 10 digits, or in microseconds, with 16, would fail.
TEST(NowUnixMsTest, IsAPresentDayStamp) { EXPECT_EQ(std::to_string(now_unix_ms()).size(), 13u); }

}  // namespace
}  // namespace vellamir
