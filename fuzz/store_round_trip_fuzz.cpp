// The settings store's set, save and load, as the page drives them.
//
// The input is read like a request value. An object stands for one
// store.set per member; anything else for one store.set of the key "k".
// Then the store is saved, the safeguard checks the file, and a fresh set
// of stores (the next start) loads it.
//
// Checked: store.set refuses exactly the values nested deeper than a
// settings file may hold; the save succeeds; the safeguard keeps the file
// in place; the next start reads every accepted key back unchanged and
// nothing else.
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/json_input.h"
#include "fuzz_target.h"
#include "lib/dispatcher.h"
#include "lib/settings_safeguard.h"
#include "lib/settings_store.h"
#include "lib/store_commands.h"

namespace {

using namespace vellamir;
using Json = nlohmann::ordered_json;

// A private folder for the store's file, removed when the process ends.
class Workspace {
 public:
  Workspace() {
    std::random_device random;
    path_ = (std::filesystem::temp_directory_path() / ("vellamir-fuzz-store-" + std::to_string(random()))).string();
    std::filesystem::create_directories(path_);
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  SettingsStores::Options options() const {
    return {.folder = [p = path_] { return fs::AppDataFolder{p, ""}; }};
  }

 private:
  std::string path_;
};

CommandOutcome call(Dispatcher& d, const char* name, Json args) { return d.call_and_wait(name, args); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace workspace;
  static auto dispatcher = [] {
    auto d = std::make_unique<Dispatcher>(AppState::create(), [](const std::string&, const Json&) {});
    register_store_commands(*d, workspace.options());
    return d;
  }();
  auto value = json_input::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;

  std::vector<std::pair<std::string, Json>> sets;
  if (value->is_object()) {
    json_input::strip_duplicate_marks(*value);
    for (auto& [key, member] : value->items()) sets.emplace_back(key, std::move(member));
  } else {
    sets.emplace_back("k", std::move(*value));
  }

  const Json path = "settings.json";
  FUZZ_CHECK(call(*dispatcher, "store.load", {{"path", path}}).ok);
  FUZZ_CHECK(call(*dispatcher, "store.clear", {{"path", path}}).ok);
  std::vector<std::pair<std::string, std::string>> kept;  // key, value as written
  for (auto& [key, member] : sets) {
    Json args = {{"path", path}, {"key", key}, {"value", member}};
    const bool fits = json_input::depth(json_input::without_duplicate_marks(member)) < kMaxSettingsNesting;
    CommandOutcome set = call(*dispatcher, "store.set", std::move(args));
    FUZZ_CHECK(set.ok == fits);
    if (fits) kept.emplace_back(key, to_json_text(json_input::without_duplicate_marks(member)));
  }
  FUZZ_CHECK(call(*dispatcher, "store.save", {{"path", path}}).ok);

  const std::string file = workspace.path() + "/settings.json";
  CommandOutcome checked = prepare_settings_file(file, 1);
  FUZZ_CHECK(checked.ok && checked.value.is_null());

  SettingsStores next(workspace.options());
  FUZZ_CHECK(next.load("settings.json").empty());
  std::string error;
  auto store = next.find("settings.json", error);
  FUZZ_CHECK(store != nullptr);
  FUZZ_CHECK(store->size() == kept.size());
  for (const auto& [key, written] : kept) {
    auto read = store->get(key);
    FUZZ_CHECK(read && to_json_text(*read) == written);
  }
  return 0;
}
