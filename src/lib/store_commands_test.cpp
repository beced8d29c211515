// The store and safeguard commands through a dispatcher, with the
// application-data folder pointed at a temporary folder by XDG_CONFIG_HOME.
#include "lib/store_commands.h"

#include <cstdlib>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "base/json_input.h"
#include "lib/core.h"
#include "lib/settings_safeguard.h"
#include "testing/file_modes.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// "ok <json>" or "err <message>", for compact tables.
std::string call(Dispatcher& d, const std::string& name, const std::string& args) {
  // Malformed text throws here, so a mistake in a test table shows up as an exception and not as a
  // command error.
  CommandOutcome out = d.call_and_wait(name, nlohmann::ordered_json::parse(args));
  return out.ok ? "ok " + to_json_text(out.value) : "err " + out.error;
}

// The order of the members matters. They are destroyed in reverse, so the dispatcher closes first
// and writes its unsaved changes while the folder and the environment variable are still in place.
class StoreCommandsTest : public ::testing::Test {
 protected:
  TempDir config;
  ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
  // The absolute path of the application's own folder, needed where an expected error message
  // quotes the full file name.
  std::string folder = config.at("de.corvatek.vellamir");
  std::unique_ptr<Dispatcher> d =
      std::make_unique<Dispatcher>(AppState::create(), [](const std::string&, const nlohmann::ordered_json&) {});
  void SetUp() override { register_store_commands(*d); }
};

// The steps run in order on one dispatcher and each builds on those before it. The file starts
// with two keys, two are added and `legacy` is deleted, which gives the length of 3.
TEST_F(StoreCommandsTest, ACallSequence) {
  config.write("de.corvatek.vellamir/settings.json", R"({"projects":[],"legacy":"x"})");
  const std::string kNotOpen = "err The settings store \"settings.json\" is not open; load it first.";
  // The first three steps show that reading, changing and saving all need an open store. Loading
  // an open store again is no error. Further down, `other.json` must be loaded in its own right
  // although `settings.json` is already open.
  struct Step {
    const char* name;
    std::string args, expected;
  } steps[] = {
      {"store.get", R"({"path":"settings.json","key":"projects"})", kNotOpen},
      {"store.set", R"({"path":"settings.json","key":"a","value":1})", kNotOpen},
      {"store.save", R"({"path":"settings.json"})", kNotOpen},
      {"store.load", R"({"path":"settings.json"})", "ok null"},
      {"store.load", R"({"path":"settings.json"})", "ok null"},
      {"store.keys", R"({"path":"settings.json"})", R"(ok ["projects","legacy"])"},
      {"store.has", R"({"path":"settings.json","key":"legacy"})", "ok true"},
      {"store.has", R"({"path":"settings.json","key":"nope"})", "ok false"},
      {"store.get", R"({"path":"settings.json","key":"projects"})", R"(ok {"exists":true,"value":[]})"},
      {"store.get", R"({"path":"settings.json","key":"nope"})", R"(ok {"exists":false,"value":null})"},
      {"store.set", R"({"path":"settings.json","key":"n","value":null})", "ok null"},
      {"store.get", R"({"path":"settings.json","key":"n"})", R"(ok {"exists":true,"value":null})"},
      {"store.set", R"({"path":"settings.json","key":"appSettings","value":{"theme":"dark"}})", "ok null"},
      {"store.delete", R"({"path":"settings.json","key":"legacy"})", "ok true"},
      {"store.delete", R"({"path":"settings.json","key":"legacy"})", "ok false"},
      {"store.length", R"({"path":"settings.json"})", "ok 3"},
      {"store.values", R"({"path":"settings.json"})", R"(ok [[],null,{"theme":"dark"}])"},
      {"store.entries", R"({"path":"settings.json"})",
       R"(ok [["projects",[]],["n",null],["appSettings",{"theme":"dark"}]])"},
      {"store.save", R"({"path":"settings.json"})", "ok null"},
      {"store.clear", R"({"path":"other.json"})", "err The settings store \"other.json\" is not open; load it first."},
      {"store.load", R"({"path":"other.json"})", "ok null"},
      {"store.clear", R"({"path":"other.json"})", "ok null"},
      {"store.keys", R"({"path":"other.json"})", "ok []"},
      {"store.load", R"({"path":"third.json"})", "ok null"},
      {"store.set", R"({"path":"third.json","key":"a","value":1})", "ok null"},
      {"store.reset", R"({"path":"third.json"})", "ok null"},
      {"store.keys", R"({"path":"third.json"})", "ok []"},
  };
  for (const auto& s : steps) EXPECT_EQ(call(*d, s.name, s.args), s.expected) << s.name << " " << s.args;
  // Compared byte for byte: an indent of two spaces, no line break at the end, the surviving key
  // first and the new ones in the order they were set.
  EXPECT_EQ(config.read("de.corvatek.vellamir/settings.json"),
            "{\n  \"projects\": [],\n  \"n\": null,\n  \"appSettings\": {\n    \"theme\": \"dark\"\n  }\n}");
  EXPECT_FALSE(config.exists("de.corvatek.vellamir/other.json"));  // clearing an empty store changes nothing
}

// Transports read requests with json_input::parse, which marks repeated
// keys for the scope reader; a stored value must come out as plain JSON.
TEST_F(StoreCommandsTest, RepeatedKeysInAValueAreStoredOnce) {
  ASSERT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"), "ok null");
  // Both the outer object and one inside an array repeat a key, so the marks must be removed at
  // every depth. The last value wins: `a` becomes 2 and `c` becomes 3.
  auto args = json_input::parse(R"({"path":"settings.json","key":"k","value":{"a":1,"a":2,"b":[{"c":1,"c":3}]}})");
  ASSERT_TRUE(args);
  // Passed on as parsed rather than through call(), whose ordinary parser would keep one value for
  // each repeated key and leave no marks to test.
  ASSERT_TRUE(d->call_and_wait("store.set", *args).ok);
  EXPECT_EQ(call(*d, "store.get", R"({"path":"settings.json","key":"k"})"),
            R"(ok {"exists":true,"value":{"a":2,"b":[{"c":3}]}})");
  ASSERT_EQ(call(*d, "store.save", R"({"path":"settings.json"})"), "ok null");
  // Looks at the file itself as well, since that is what the next start would read.
  EXPECT_EQ(config.read("de.corvatek.vellamir/settings.json").find("duplicate"), std::string::npos);
}

// The interface sends its records with their fields in a fixed order; the
// file must keep that order rather than sort the keys.
TEST_F(StoreCommandsTest, SavedRecordsKeepTheFieldOrderTheyCameIn) {
  ASSERT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"), "ok null");
  // The fields are not in alphabetical order: sorting would move `lastRun` up to second place and
  // put `folders` ahead of `includeRootFiles`, and the comparison below would fail.
  auto args = json_input::parse(
      R"({"path":"settings.json","key":"projects","value":[{"id":"p","name":"N","source":"/s","target":"/t",)"
      R"("scope":{"includeRootFiles":true,"folders":["Assets"]},"targetAck":false,"lastRun":null}]})");
  ASSERT_TRUE(args);
  ASSERT_TRUE(d->call_and_wait("store.set", *args).ok);
  ASSERT_EQ(call(*d, "store.save", R"({"path":"settings.json"})"), "ok null");
  EXPECT_EQ(config.read("de.corvatek.vellamir/settings.json"),
            "{\n  \"projects\": [\n    {\n      \"id\": \"p\",\n      \"name\": \"N\",\n"
            "      \"source\": \"/s\",\n      \"target\": \"/t\",\n      \"scope\": {\n"
            "        \"includeRootFiles\": true,\n        \"folders\": [\n          \"Assets\"\n        ]\n"
            "      },\n      \"targetAck\": false,\n      \"lastRun\": null\n    }\n  ]\n}");
}

// No store is open while the table runs, so these cases also fix which check comes first. A bad
// name or a missing key is reported ahead of the message that the store is not open.
TEST_F(StoreCommandsTest, RefusedArguments) {
  const std::string kOutside = " is not a plain file name inside the application-data folder.";
  struct Case {
    const char* name;
    std::string args, expected;
  } cases[] = {
      {"store.load", R"({"path":"../escape.json"})", "err The settings store name \"../escape.json\"" + kOutside},
      {"store.load", R"({"path":"/tmp/x.json"})", "err The settings store name \"/tmp/x.json\"" + kOutside},
      {"store.load", R"({"path":"sub/x.json"})", "err The settings store name \"sub/x.json\"" + kOutside},
      {"store.load", R"({"path":".."})", "err The settings store name \"..\"" + kOutside},
      {"store.reload", R"({"path":""})", "err The settings store name \"\"" + kOutside},
      {"store.get", R"({"path":"..\\x","key":"a"})", "err The settings store name \"..\\x\"" + kOutside},
      {"store.load", "{}", "err Invalid argument `path` for command `store.load`: missing required key."},
      {"store.load", R"({"path":5})", "err Invalid argument `path` for command `store.load`: expected a string."},
      {"store.get", R"({"path":"settings.json"})",
       "err Invalid argument `key` for command `store.get`: missing required key."},
      {"store.load", "[]", "err Invalid arguments for command `store.load`: expected a JSON object."},
  };
  for (const auto& c : cases) EXPECT_EQ(call(*d, c.name, c.args), c.expected) << c.args;
  // The store has to be open for the next check, because the command finds its store before it
  // looks for `value`.
  EXPECT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"), "ok null");
  EXPECT_EQ(call(*d, "store.set", R"({"path":"settings.json","key":"a"})"),
            "err Invalid argument `value` for command `store.set`: missing required key.");
  // Seen from the application's folder, `../escape.json` would land directly in the temporary
  // folder, so that is where the test looks.
  EXPECT_FALSE(config.exists("escape.json"));
}

TEST_F(StoreCommandsTest, ThreadsAndPendingChangesOnClose) {
  // These three touch the file and so must not run on the caller's thread.
  for (const char* name : {"store.load", "store.reload", "store.save"}) EXPECT_FALSE(d->answers_on_caller(name));
  for (const char* name : {"store.has", "store.get", "store.set", "store.delete", "store.clear", "store.reset",
                           "store.keys", "store.values", "store.entries", "store.length"}) {
    EXPECT_TRUE(d->answers_on_caller(name)) << name;
  }
  EXPECT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"), "ok null");
  EXPECT_EQ(call(*d, "store.set", R"({"path":"settings.json","key":"k","value":"v"})"), "ok null");
  // No save was asked for. Destroying the dispatcher must write the pending change before it
  // returns, because the file is read on the very next line.
  d.reset();  // the window closes right after a change
  EXPECT_EQ(config.read("de.corvatek.vellamir/settings.json"), "{\n  \"k\": \"v\"\n}");
}

TEST_F(StoreCommandsTest, DamagedFileFailsTheLoadAndIsNeverWritten) {
  // The text breaks off inside an array, like a file that was only partly written.
  config.write("de.corvatek.vellamir/settings.json", "{\"projects\": [");
  std::string path = folder + "/settings.json";
  EXPECT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"),
            "err The settings file " + path + " is damaged: it does not hold one JSON object.");
  // A failed load leaves the store closed, so there is nothing that a change could be applied to.
  EXPECT_EQ(call(*d, "store.set", R"({"path":"settings.json","key":"a","value":1})"),
            "err The settings store \"settings.json\" is not open; load it first.");
  // Closing is the last moment at which something could be written, so the file is compared only
  // after it.
  d.reset();
  EXPECT_EQ(config.read("de.corvatek.vellamir/settings.json"), "{\"projects\": [");
}

// A file that is no plain file, or holds anything after its object (a NUL
// byte included), opens no store: nothing of it is dropped by a save.
TEST_F(StoreCommandsTest, OnlyAWholeRegularFileOpens) {
  // The folder must exist before the pipe can be made in it.
  config.mkdir("de.corvatek.vellamir");
  const std::string path = folder + "/settings.json";
  // Opening a pipe for reading normally waits for a writer. Here there is none, so a load that did
  // not check the kind of file could hang instead of answering.
  ASSERT_TRUE(testing::make_pipe(path));
  EXPECT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"),
            "err Couldn't read the settings file " + path + ": Not a regular file");
  // Frees the name for the regular file of the second half.
  ASSERT_TRUE(std::filesystem::remove(path));

  // Joined from parts because a NUL inside a plain literal would end the string there. A reader
  // that stopped at the NUL would see a complete object, and the next save would lose the
  // `precious` project behind it.
  const std::string with_nul = std::string("{\"theme\":\"dark\"}") + '\0' + "{\"projects\":[\"precious\"]}";
  config.write("de.corvatek.vellamir/settings.json", with_nul);
  EXPECT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"),
            "err The settings file " + path + " is damaged: it does not hold one JSON object.");
  d.reset();
  EXPECT_EQ(config.read("de.corvatek.vellamir/settings.json"), with_nul);
}

// Whatever store.set accepts is saved in a file that the next start reads
// back as it was: the safeguard keeps it in place and the store returns
// the same value. What could not be read back is refused at once.
TEST_F(StoreCommandsTest, WhatIsSetIsWhatTheNextStartReads) {
  // Nested empty arrays: 3 levels give `[[[]]]`.
  auto arrays = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The innermost object is empty and each further level wraps it once, so 3 levels give
  // `{"a":{"a":{}}}`. It needs at least one level, as `levels - 1` would wrap around at zero.
  auto objects = [](size_t levels) {
    std::string s;
    for (size_t i = 1; i < levels; ++i) s += "{\"a\":";
    return s + "{}" + std::string(levels - 1, '}');
  };
  const size_t kDeepest = kMaxSettingsNesting - 1;  // the file's own object is one more
  const std::string kRefused =
      "err The value for \"k\" cannot be saved: objects and arrays in it nest deeper "
      "than the 127 levels a settings value may have.";
  // The rows try the deepest value allowed and one level more, for arrays and for objects. The
  // mixed row puts the deepest allowed array inside two further levels, so depth has to be counted
  // through both kinds. The numbers include the largest unsigned and the smallest signed 64-bit
  // integers, and the strings include NUL, a quote and an empty key.
  struct Case {
    std::string value;
    std::string stored;  // as store.get answers after the restart; "" for the value itself
    bool refused = false;
  } cases[] = {
      {arrays(kDeepest), ""},
      {objects(kDeepest), ""},
      {arrays(kDeepest + 1), "", true},
      {objects(kDeepest + 1), "", true},
      {"[1,{\"b\":" + arrays(kDeepest) + "}]", "", true},
      {arrays(200), "", true},
      {R"({"a":1,"a":[2],"b":{"c":1,"c":2}})", R"({"a":[2],"b":{"c":2}})"},
      {R"("nul \u0000, quote \", line \u2028, é, 😀")", ""},
      {R"({"":"","\u0000":null,"\"":[]})", ""},
      {"[0,-1,1.5,18446744073709551615,-9223372036854775808,1e300,-0.0,true,false,null]", ""},
      {"{}", ""},
      {"[]", ""},
  };
  for (const Case& c : cases) {
    // Names the failing case by the start of its value, as the nested ones run to hundreds of
    // characters.
    SCOPED_TRACE(c.value.substr(0, 60));
    auto args = json_input::parse(R"({"path":"settings.json","key":"k","value":)" + c.value + "}");
    ASSERT_TRUE(args);
    TempDir home;
    // Each case has its own folder, so a file from one can't affect the next. This setting takes
    // the place of the fixture's for one pass of the loop, and the fixture's own dispatcher stays
    // unused.
    ScopedEnv case_xdg("XDG_CONFIG_HOME", home.path().c_str());
    auto first =
        std::make_unique<Dispatcher>(AppState::create(), [](const std::string&, const nlohmann::ordered_json&) {});
    register_store_commands(*first);
    ASSERT_EQ(call(*first, "store.load", R"({"path":"settings.json"})"), "ok null");
    // A second key that every case must keep. It shows that a refused value leaves the rest of the
    // store intact, and it gives the save something to write even then.
    ASSERT_EQ(call(*first, "store.set", R"({"path":"settings.json","key":"other","value":"kept"})"), "ok null");
    CommandOutcome set = first->call_and_wait("store.set", *args);
    // A refusal must come from store.set itself, with the exact message, and not later from the
    // save.
    if (c.refused) {
      EXPECT_EQ(set.ok ? "ok" : "err " + set.error, kRefused);
    } else {
      EXPECT_TRUE(set.ok) << set.error;
    }
    ASSERT_EQ(call(*first, "store.save", R"({"path":"settings.json"})"), "ok null");
    // Ends the first session before the file is examined, so nothing it still holds can answer for
    // the file.
    first.reset();

    const std::string file = home.at("de.corvatek.vellamir/settings.json");
    // Null means that the safeguard left the file where it was; a file it had moved would be
    // answered with a path.
    EXPECT_EQ(to_json_text(prepare_settings_file(file, 1).value), "null");  // not moved aside
    auto next =
        std::make_unique<Dispatcher>(AppState::create(), [](const std::string&, const nlohmann::ordered_json&) {});
    register_store_commands(*next);
    ASSERT_EQ(call(*next, "store.load", R"({"path":"settings.json"})"), "ok null");
    EXPECT_EQ(call(*next, "store.get", R"({"path":"settings.json","key":"other"})"),
              R"(ok {"exists":true,"value":"kept"})");
    // Three results are possible: a refused value leaves the key absent, a row with its own
    // `stored` text expects exactly that, and the others expect the value they sent, without the
    // marks for repeated keys.
    const std::string expected =
        c.refused
            ? "ok {\"exists\":false,\"value\":null}"
            : "ok {\"exists\":true,\"value\":" +
                  (c.stored.empty() ? to_json_text(json_input::without_duplicate_marks(args->at("value"))) : c.stored) +
                  "}";
    EXPECT_EQ(call(*next, "store.get", R"({"path":"settings.json","key":"k"})"), expected);
  }
}

// The whole start-up sequence of the interface on the core dispatcher.
TEST(CoreSettingsCommandsTest, PrepareThenOpenThenBackUp) {
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  // The core dispatcher comes with the safeguard and store commands already registered, so nothing
  // is added here.
  auto d = make_core_dispatcher([](const std::string&, const nlohmann::ordered_json&) {});
  std::string folder = config.at("de.corvatek.vellamir");

  // First start: nothing there, nothing created.
  EXPECT_EQ(call(*d, "prepare_settings", "{}"), "ok null");
  // Preparing must not create even the folder on a first start.
  EXPECT_FALSE(config.exists("de.corvatek.vellamir"));
  EXPECT_EQ(call(*d, "backup_settings", "{}"),
            "err Couldn't back up the settings file: No such file or directory (os error 2)");

  // Valid JSON, but an array and not an object, so it can't serve as a settings file and must be
  // moved aside.
  config.write("de.corvatek.vellamir/settings.json", "[1,2]");
  CommandOutcome moved = d->call_and_wait("prepare_settings", nlohmann::ordered_json::object());
  ASSERT_TRUE(moved.ok) << moved.error;
  // The answer is the path the file was moved to, which the pattern below checks: the old name
  // with `.bak-` and 13 digits.
  std::string kept = moved.value.get<std::string>();
  EXPECT_TRUE(std::regex_match(kept, std::regex(".*/de\\.corvatek\\.vellamir/settings\\.json\\.bak-[0-9]{13}")))
      << kept;
  // The answer is an absolute path while the helper reads relative to the temporary folder, so
  // that prefix and the slash after it are cut off.
  EXPECT_EQ(config.read(kept.substr(config.path().size() + 1)), "[1,2]");

  // The damaged file is out of the way by now, so the load finds none and opens an empty store.
  EXPECT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"), "ok null");
  EXPECT_EQ(call(*d, "store.set", R"({"path":"settings.json","key":"projects","value":[]})"), "ok null");
  EXPECT_EQ(call(*d, "store.save", R"({"path":"settings.json"})"), "ok null");
  // The file just saved is a whole object, so this time nothing is moved and the answer is null.
  EXPECT_EQ(call(*d, "prepare_settings", "{}"), "ok null");
  CommandOutcome copy = d->call_and_wait("backup_settings", nlohmann::ordered_json::object());
  ASSERT_TRUE(copy.ok) << copy.error;
  // The copy is read back to show that it holds the saved contents and is not just a new name.
  EXPECT_EQ(config.read(copy.value.get<std::string>().substr(config.path().size() + 1)), "{\n  \"projects\": []\n}");
}

// Both variables are unset, since either of them could supply the folder. All three commands must
// then give the same message.
TEST(CoreSettingsCommandsTest, NoApplicationDataFolder) {
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const std::string kNoFolder =
      "err Couldn't find the application-data folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder.";
  auto d = make_core_dispatcher([](const std::string&, const nlohmann::ordered_json&) {});
  EXPECT_EQ(call(*d, "prepare_settings", "{}"), kNoFolder);
  EXPECT_EQ(call(*d, "backup_settings", "{}"), kNoFolder);
  EXPECT_EQ(call(*d, "store.load", R"({"path":"settings.json"})"), kNoFolder);
}

// No core command has a dot in its name, so one that starts with `store.` can't take its place.
// The second loop checks that a single dispatcher handles both groups.
TEST(CoreSettingsCommandsTest, StoreNamesNeverMeetTheCoreCommands) {
  auto d = make_core_dispatcher([](const std::string&, const nlohmann::ordered_json&) {});
  for (const char* name : kCoreCommands) EXPECT_EQ(std::string(name).find('.'), std::string::npos);
  for (const char* name : {"store.load", "store.save", "store.get", "store.set", "prepare_settings", "backup_settings",
                           "shutdown_system"}) {
    EXPECT_TRUE(d->handles(name)) << name;
  }
}

}  // namespace
}  // namespace vellamir
