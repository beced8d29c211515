// The settings store on real files: opening, key order, saving, and what a
// crash or a failed step at each point of a save leaves on disk.
#include "lib/settings_store.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "lib/settings_safeguard.h"
#include "testing/child_process.h"
#include "testing/file_modes.h"
#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

using testing::TempDir;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Stores kept in `folder`, with the given write faults.
SettingsStores::Options options_in(const std::string& folder, fs::WriteFaults faults = {}) {
  // Both delays keep their defaults, 100 ms and 1000 ms, which the sleeps in the tests below are
  // measured against.
  SettingsStores::Options o;
  o.folder = [folder] { return fs::AppDataFolder{folder, ""}; };
  o.faults = std::move(faults);
  return o;
}

// Counts the files a store puts in place.
struct RenameCounter {
  // Shared with the callbacks made by faults(), so they and the test read and raise the same
  // number however often the callback is copied.
  std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
  fs::WriteFaults faults() const {
    // The callback runs before its step, and nullopt lets the step go ahead. Each save that gets
    // as far as the rename is therefore counted once.
    return [c = count](fs::WriteStep step) -> std::optional<fs::OsError> {
      if (step == fs::WriteStep::kRename) ++*c;
      return std::nullopt;
    };
  }
};

std::shared_ptr<SettingsStore> open(SettingsStores& stores, const std::string& name) {
  // The ASSERT macros need a function returning void, so a failure here is only recorded and the
  // caller may receive a null pointer.
  EXPECT_EQ(stores.load(name), "");
  std::string error;
  auto store = stores.find(name, error);
  EXPECT_TRUE(store) << error;
  return store;
}

TEST(StoreNameTest, OnlyPlainFileNames) {
  // "a..b" shows that two dots are refused only as the whole name, not inside one.
  for (std::string good : {"settings.json", ".hidden", "a..b", "with space.json"})
    EXPECT_EQ(check_store_name(good), "");
  // The vector type is spelled out because a braced list mixing literals and std::string has no
  // type to deduce. The length 3 keeps the zero byte and the "b" after it.
  for (std::string bad : std::vector<std::string>{"", ".", "..", "a/b.json", "../settings.json", "/etc/passwd", "a\\b",
                                                  std::string("a\0b", 3), "dir/"}) {
    EXPECT_NE(check_store_name(bad), "") << bad;
  }
  EXPECT_EQ(check_store_name("../x"),
            "The settings store name \"../x\" is not a plain file name inside the application-data folder.");
}

TEST(SettingsStoreTest, OpensWhatTheFileHolds) {
  TempDir t;
  // The form feed is not whitespace in JSON, so this file opens only because blank text is
  // recognised before parsing.
  t.write("blank.json", " \r\n\f");
  t.write("object.json", R"({"z":1,"a":{"y":2,"b":3}})");
  t.write("array.json", "[]");
  t.write("bom.json", "\xEF\xBB\xBF{}");
  t.write("truncated.json", R"({"projects":[)");
  t.mkdir("folder.json");
  struct Case {
    // One field serves both outcomes: text starting with '[' is the expected key list, anything
    // else the expected error.
    std::string name, keys_or_error;
  } cases[] = {
      {"missing.json", "[]"},
      {"blank.json", "[]"},
      {"object.json", R"(["z","a"])"},
      {"array.json", "The settings file " + t.at("array.json") + " is damaged: it does not hold one JSON object."},
      {"bom.json", "The settings file " + t.at("bom.json") + " is damaged: it does not hold one JSON object."},
      {"truncated.json",
       "The settings file " + t.at("truncated.json") + " is damaged: it does not hold one JSON object."},
      {"folder.json", "Couldn't read the settings file " + t.at("folder.json") + ": Is a directory (os error 21)"},
      {"a/b.json", "The settings store name \"a/b.json\" is not a plain file name inside the application-data folder."},
  };
  SettingsStores stores(options_in(t.path()));
  for (const auto& c : cases) {
    std::string error = stores.load(c.name);
    if (c.keys_or_error[0] != '[') {
      EXPECT_EQ(error, c.keys_or_error) << c.name;
      // A failed load must leave no store behind, or a later change could overwrite the file.
      EXPECT_FALSE(stores.find(c.name, error)) << c.name;
      continue;
    }
    ASSERT_EQ(error, "") << c.name;
    auto store = stores.find(c.name, error);
    ASSERT_TRUE(store) << c.name;
    EXPECT_EQ(to_json_text(Json(store->keys())), c.keys_or_error) << c.name;
  }
  EXPECT_FALSE(t.exists("missing.json"));  // opening writes nothing
}

TEST(SettingsStoreTest, AReadFailureIsNotAnEmptyStore) {
  TempDir t;
  t.write("settings.json", "{}");
  // With mode 0 the file exists but cannot be read, which must not be treated like a missing file.
  testing::set_mode(t.at("settings.json"), 0);
  SettingsStores stores(options_in(t.path()));
  testing::ScopedNoDacOverride no_override;
  // A privileged process can read a file of mode 0, so the test stops here if permission bits have
  // no effect.
  ASSERT_TRUE(testing::permission_bits_enforced());
  EXPECT_EQ(stores.load("settings.json"),
            "Couldn't read the settings file " + t.at("settings.json") + ": Permission denied (os error 13)");
  std::string error;
  EXPECT_FALSE(stores.find("settings.json", error));
}

TEST(SettingsStoreTest, WritingKeepsTheKeyOrder) {
  TempDir t;
  t.write("settings.json", R"({"z":1,"a":{"y":2,"b":3},"m":true})");
  SettingsStores stores(options_in(t.path()));
  auto store = open(stores, "settings.json");
  // Replacing "a" keeps it second, "new" goes to the end and "m" disappears, so the order on disk
  // is z, a, new.
  store->set("a", Json::parse(R"({"y":0})"));
  store->set("new", "text");
  EXPECT_TRUE(store->erase("m"));
  // The key is already gone, so the second erase reports false.
  EXPECT_FALSE(store->erase("m"));
  ASSERT_EQ(store->save(), "");
  EXPECT_EQ(t.read("settings.json"), "{\n  \"z\": 1,\n  \"a\": {\n    \"y\": 0\n  },\n  \"new\": \"text\"\n}");
  EXPECT_EQ(to_json_text(store->entries()), R"([["z",1],["a",{"y":0}],["new","text"]])");
  EXPECT_EQ(to_json_text(store->values()), R"([1,{"y":0},"text"])");
  EXPECT_EQ(store->size(), 3u);
}

TEST(SettingsStoreTest, FirstSaveCreatesThePrivateFolder) {
  TempDir t;
  // Two folder levels are missing, so the save has to create both, not just the last.
  std::string folder = t.at("config/de.corvatek.vellamir");
  SettingsStores stores(options_in(folder));
  auto store = open(stores, "settings.json");
  // Loading from a folder that does not exist opens an empty store and creates nothing.
  EXPECT_FALSE(t.exists("config"));
  store->set("k", 1);
  ASSERT_EQ(store->save(), "");
  EXPECT_EQ(t.read("config/de.corvatek.vellamir/settings.json"), "{\n  \"k\": 1\n}");
  EXPECT_EQ(testing::mode_of(folder) & 0777, 0700u);
}

TEST(SettingsStoreTest, ChangesAreSavedShortlyAfterAndOnClose) {
  TempDir t;
  RenameCounter writes;
  {
    SettingsStores stores(options_in(t.path(), writes.faults()));
    auto store = open(stores, "settings.json");
    store->set("a", 1);
    // Polls for up to 50 x 20 ms = 1 s, ten times the save delay, so a slow machine does not fail
    // the test. The file appears by a rename, so once it exists its content is complete.
    for (int i = 0; i < 50 && !t.exists("settings.json"); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(t.read("settings.json"), "{\n  \"a\": 1\n}");
    store->set("b", 2);  // still pending when the stores close
  }
  EXPECT_EQ(t.read("settings.json"), "{\n  \"a\": 1,\n  \"b\": 2\n}");
  // One write came from the timer and one from closing the stores; a third would mean that
  // unchanged content was written again.
  EXPECT_EQ(*writes.count, 2);
}

TEST(SettingsStoreTest, RapidChangesCoalesce) {
  TempDir t;
  RenameCounter writes;
  SettingsStores stores(options_in(t.path(), writes.faults()));
  auto store = open(stores, "settings.json");
  // Each change moves the due time to 100 ms after itself, so the whole burst should end in one
  // write holding the last value, 199.
  for (int i = 0; i < 200; ++i) store->set("n", i);
  std::this_thread::sleep_for(400ms);
  // One write; two only if this thread stalled for longer than the delay.
  int written = *writes.count;
  EXPECT_GE(written, 1);
  EXPECT_LE(written, 2);
  EXPECT_EQ(t.read("settings.json"), "{\n  \"n\": 199\n}");
  // Nothing changed since: no further write.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(*writes.count, written);
}

// A store that never stops changing is still written now and then.
TEST(SettingsStoreTest, EndlessChangesAreStillSaved) {
  TempDir t;
  RenameCounter writes;
  auto options = options_in(t.path(), writes.faults());
  // Changes come every 20 ms, so the 100 ms delay alone would keep being pushed back; only this
  // limit forces a write while the loop runs.
  options.max_save_delay = 300ms;
  SettingsStores stores(options);
  auto store = open(stores, "settings.json");
  for (int i = 0; i < 60; ++i) {
    store->set("n", i);
    std::this_thread::sleep_for(20ms);
  }
  int during = *writes.count;
  // The loop lasts at least 60 x 20 ms = 1200 ms, room for about four writes at 300 ms each. The
  // upper bound is loose for slow machines but still far below one write per change.
  EXPECT_GE(during, 1);
  EXPECT_LE(during, 20);
}

TEST(SettingsStoreTest, AFailedLoadNeverWrites) {
  TempDir t;
  t.write("settings.json", "{\"projects\":[");
  {
    SettingsStores stores(options_in(t.path()));
    EXPECT_NE(stores.load("settings.json"), "");
    std::string error;
    EXPECT_FALSE(stores.find("settings.json", error));
    EXPECT_EQ(error, "The settings store \"settings.json\" is not open; load it first.");
    // Longer than the 100 ms delay, so a wrongly scheduled save would have reached the file by
    // now.
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(t.read("settings.json"), "{\"projects\":[");

  // An open store whose file turns bad on reload drops its pending change
  // and stays silent, even when the stores close.
  TempDir u;
  u.write("settings.json", "{}");
  {
    SettingsStores stores(options_in(u.path(), [](fs::WriteStep) { return std::nullopt; }));
    auto store = open(stores, "settings.json");
    store->set("pending", true);
    // Replaces the file behind the store's back while the change above is still waiting for the
    // timer.
    u.write("settings.json", "[damaged]");
    EXPECT_NE(stores.reload("settings.json"), "");
    std::string error;
    EXPECT_FALSE(stores.find("settings.json", error));
    // The closed store still accepts changes in memory and schedules a save, but both that save
    // and the explicit one below are refused before they reach the disk.
    store->set("late", 1);  // a caller still holding the store
    EXPECT_NE(store->save(), "");
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(u.read("settings.json"), "[damaged]");
}

TEST(SettingsStoreTest, ReloadDropsUnsavedChanges) {
  TempDir t;
  t.write("settings.json", R"({"a":1})");
  RenameCounter writes;
  {
    SettingsStores stores(options_in(t.path(), writes.faults()));
    auto store = open(stores, "settings.json");
    store->set("a", 2);
    t.write("settings.json", R"({"b":3})");
    ASSERT_EQ(stores.reload("settings.json"), "");
    // Read through the pointer obtained before the reload, which shows that the content is
    // replaced inside the same store.
    EXPECT_EQ(to_json_text(store->entries()), R"([["b",3]])");
  }
  // Neither the timer nor the closing stores wrote, because reloaded content counts as already
  // saved.
  EXPECT_EQ(*writes.count, 0);
  EXPECT_EQ(t.read("settings.json"), R"({"b":3})");
}

// Each step of a save fails in turn: the save reports it, the file on disk
// stays whole, and the change is written by the next save.
TEST(SettingsStoreTest, AFailedSaveStepKeepsAWholeFileAndTheChange) {
  for (fs::WriteStep failing : fs::kWriteSteps) {
    SCOPED_TRACE(fs::write_step_name(failing));
    TempDir t;
    t.write("settings.json", R"({"v":"old"})");
    // The callback captures a copy of this pointer, so clearing the flag later also ends the
    // failures inside the open store.
    auto fail = std::make_shared<bool>(true);
    SettingsStores stores(options_in(t.path(), [=](fs::WriteStep step) -> std::optional<fs::OsError> {
      if (*fail && step == failing) return fs::OsError::of(fs::OsError::Kind::kInputOutput);
      return std::nullopt;
    }));
    auto store = open(stores, "settings.json");
    store->set("v", "new");
    EXPECT_EQ(store->save(),
              "Couldn't save the settings file " + t.at("settings.json") + ": Input/output error (os error 5)");
    auto on_disk = parse_settings_object(t.read("settings.json"));
    ASSERT_TRUE(on_disk);
    // Syncing the folder comes after the rename, so a failure there is reported although the new
    // content is already in place. A failure at an earlier step leaves the old file.
    EXPECT_EQ((*on_disk)["v"], failing == fs::WriteStep::kSyncFolder ? "new" : "old");
    *fail = false;
    // A failed save must not count as done; if it did, this call would return "" without writing
    // and the old value would remain for the steps before the rename.
    EXPECT_EQ(store->save_if_changed(), "");
    EXPECT_EQ((*parse_settings_object(t.read("settings.json")))["v"], "new");
  }
}

// The process dies at each step of a save: the file is the old one or the
// new one, and the next run opens it and saves again.
TEST(SettingsStoreTest, ACrashAtAnyStepLeavesTheOldOrTheNewFile) {
  for (fs::WriteStep crash_at : fs::kWriteSteps) {
    SCOPED_TRACE(fs::write_step_name(crash_at));
    TempDir t;
    t.write("settings.json", R"({"v":"old","keep":[1,2]})");
    // The save runs in a child process so that the test survives its death. Exit code 42 means the
    // chosen step was reached, 1 that the save finished without reaching it.
    int code = testing::run_in_child([&] {
      SettingsStores stores(options_in(t.path(), [crash_at](fs::WriteStep step) -> std::optional<fs::OsError> {
        if (step == crash_at) testing::end_child(42);
        return std::nullopt;
      }));
      std::string error;
      stores.load("settings.json");
      stores.find("settings.json", error)->set("v", "new");
      stores.find("settings.json", error)->save();
      testing::end_child(1);  // the crash never came
    });
    ASSERT_EQ(code, 42);

    SettingsStores next(options_in(t.path()));
    auto store = open(next, "settings.json");
    ASSERT_TRUE(store);
    // Only the folder sync follows the rename, so dying there leaves the new file, and dying at
    // another step leaves the old one.
    bool renamed = crash_at == fs::WriteStep::kSyncFolder;
    EXPECT_EQ(to_json_text(store->entries()),
              renamed ? R"([["v","new"],["keep",[1,2]]])" : R"([["v","old"],["keep",[1,2]]])");
    // Saving again shows that whatever the dead process left in the folder does not block the next
    // run.
    store->set("v", "after");
    EXPECT_EQ(store->save(), "");
    EXPECT_EQ((*parse_settings_object(t.read("settings.json")))["v"], "after");
  }
}

// Saves from many threads never put older content over newer content.
TEST(SettingsStoreTest, ConcurrentSavesEndWithTheLatestContent) {
  TempDir t;
  SettingsStores stores(options_in(t.path()));
  auto store = open(stores, "settings.json");
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        // Each thread has its own key and saves after every change, so the last value it writes is
        // 24.
        store->set("w" + std::to_string(w), i);
        EXPECT_EQ(store->save(), "");
      }
    });
  }
  for (auto& th : threads) th.join();
  auto on_disk = parse_settings_object(t.read("settings.json"));
  ASSERT_TRUE(on_disk);
  // Each thread's last save includes its own 24, and snapshots are taken in the order they are
  // written, so the final file holds all four. If an older snapshot could land last, one key might
  // show 23.
  for (int w = 0; w < 4; ++w) EXPECT_EQ((*on_disk)["w" + std::to_string(w)], 24);
}

}  // namespace
}  // namespace vellamir
