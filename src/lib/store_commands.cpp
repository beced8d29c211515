/*
 * Connects the settings stores to the dispatcher as named commands. One shared set of stores is
 * captured by every handler, so a store that store.load opens is the one the later commands find.
 * Commands on an open store go through one helper that checks the arguments, finds the store and
 * acts on the calling thread. Load, reload and save go through another, which checks the arguments
 * at once and leaves the file work to a blocking worker.
 */
#include "lib/store_commands.h"

#include <functional>
#include <memory>
#include <utility>

#include "base/json_input.h"
#include "lib/command_args.h"

namespace vellamir {

namespace {

using Json = nlohmann::ordered_json;
using Stores = std::shared_ptr<SettingsStores>;

// An empty string means success here, so a store function that fails must return a message that is
// not empty.
CommandOutcome outcome_of(const std::string& error) {
  return error.empty() ? CommandOutcome::success(nullptr) : CommandOutcome::failure(error);
}

using StoreAction = std::function<CommandOutcome(SettingsStore&, const std::string& key, const Json& args)>;

// A command on an open store: reads `path` (and `key`), finds the store and
// runs `action` on the calling thread.
void add_on_open_store(Dispatcher& d, Stores stores, std::string name, bool with_key, StoreAction action) {
  d.add(name, CommandThread::kCaller, [stores, name, with_key, action](const Json& args, const CommandContext&) {
    ArgumentReader reader(name, args);
    std::string path = reader.path("path");
    // The key is read only for commands that take one; otherwise the reader would refuse a call
    // such as store.clear for lacking it.
    std::string key = with_key ? reader.string("key") : "";
    if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
    std::string error;
    // The local shared pointer keeps the store alive while the action uses it by reference.
    std::shared_ptr<SettingsStore> store = stores->find(path, error);
    if (!store) return Prepared::now(CommandOutcome::failure(error));
    return Prepared::now(action(*store, key, args));
  });
}

// A command that reads or writes the file, on a blocking worker.
template <typename Body>
CommandFunction on_blocking_worker(Stores stores, std::string name, Body body) {
  return [stores, name, body](const Json& args, const CommandContext&) {
    ArgumentReader reader(name, args);
    std::string path = reader.path("path");
    if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
    // The work runs after this handler has returned, so it holds copies of the path and the shared
    // pointer and nothing of `args`.
    return Prepared::later([stores, path, body] { return outcome_of(body(*stores, path)); });
  };
}

// Names for the `with_key` argument, so that the registrations below read clearly.
constexpr bool kKey = true;
constexpr bool kNoKey = false;

}  // namespace

void register_store_commands(Dispatcher& d, SettingsStores::Options options) {
  // The handlers share ownership of this set, so it lives until the last of them is gone.
  auto stores = std::make_shared<SettingsStores>(std::move(options));

  d.add("store.load", CommandThread::kBlocking,
        on_blocking_worker(stores, "store.load", [](SettingsStores& s, const std::string& p) { return s.load(p); }));
  d.add(
      "store.reload", CommandThread::kBlocking,
      on_blocking_worker(stores, "store.reload", [](SettingsStores& s, const std::string& p) { return s.reload(p); }));
  d.add("store.save", CommandThread::kBlocking,
        on_blocking_worker(stores, "store.save", [](SettingsStores& s, const std::string& p) {
          std::string error;
          auto store = s.find(p, error);
          // Saving does not open a store: if it is not open, the message from find becomes the
          // command's error.
          return store ? store->save() : error;
        }));

  add_on_open_store(d, stores, "store.has", kKey, [](SettingsStore& s, const std::string& key, const Json&) {
    return CommandOutcome::success(s.has(key));
  });
  add_on_open_store(d, stores, "store.get", kKey, [](SettingsStore& s, const std::string& key, const Json&) {
    auto value = s.get(key);
    Json out = Json::object();
    // The flag tells a stored null from a missing key, as `value` is null in both cases.
    out["exists"] = value.has_value();
    out["value"] = value ? std::move(*value) : Json(nullptr);
    return CommandOutcome::success(std::move(out));
  });
  add_on_open_store(d, stores, "store.set", kKey, [](SettingsStore& s, const std::string& key, const Json& args) {
    // Looked up by hand because null is a value that may be stored; only a missing `value` is
    // refused.
    auto it = args.find("value");
    if (it == args.end())
      return CommandOutcome::failure("Invalid argument `value` for command `store.set`: missing required key.");
    // Requests read by json_input::parse may carry marks for repeated keys. They are removed here
    // so that they do not become part of the stored value.
    return outcome_of(s.set(key, json_input::without_duplicate_marks(*it)));
  });
  add_on_open_store(d, stores, "store.delete", kKey, [](SettingsStore& s, const std::string& key, const Json&) {
    // Deleting a key that is not there is still a success; the answer is then false.
    return CommandOutcome::success(s.erase(key));
  });
  // The stores have no default values, so resetting one to its defaults
  // empties it.
  for (const char* name : {"store.clear", "store.reset"}) {
    add_on_open_store(d, stores, name, kNoKey, [](SettingsStore& s, const std::string&, const Json&) {
      s.clear();
      return CommandOutcome::success(nullptr);
    });
  }
  // Readers of a whole store.
  const std::pair<const char*, Json (*)(const SettingsStore&)> readers[] = {
      {"store.keys", [](const SettingsStore& s) { return Json(s.keys()); }},
      {"store.values", [](const SettingsStore& s) { return s.values(); }},
      {"store.entries", [](const SettingsStore& s) { return s.entries(); }},
      {"store.length", [](const SettingsStore& s) { return Json(s.size()); }},
  };
  for (const auto& [name, read] : readers) {
    // `read = read` makes a copy of the function pointer, because a structured binding cannot be
    // captured by its plain name in C++17. The copy also outlives the local table.
    add_on_open_store(d, stores, name, kNoKey, [read = read](SettingsStore& s, const std::string&, const Json&) {
      return CommandOutcome::success(read(s));
    });
  }
}

}  // namespace vellamir
