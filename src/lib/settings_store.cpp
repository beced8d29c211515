/*
 * Keeps named JSON objects in memory and writes them back to one file each. SettingsStores opens a
 * store by name and hands out shared pointers to it; a change in a store raises its version and
 * passes the store to the SaveScheduler, whose thread later calls save_if_changed(). Stores hold
 * the scheduler only weakly, so a store that outlives it still works but gets no timed saves. The
 * scheduler never holds its own mutex during a disk write, and a store takes write_mutex_ before
 * mutex_.
 */
#include "lib/settings_store.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "base/json_input.h"
#include "base/text.h"
#include "fsutil/paths.h"
#include "lib/settings_safeguard.h"

namespace vellamir {

using Clock = std::chrono::steady_clock;

// Saves stores a short while after they change, on one thread for all.
class SaveScheduler {
 public:
  SaveScheduler(std::chrono::milliseconds delay, std::chrono::milliseconds max_delay)
      : delay_(delay), max_delay_(max_delay), thread_([this] { run(); }) {}
  ~SaveScheduler() { stop(); }

  // Due `delay` after this change, but no later than `max_delay` after the
  // first change not yet saved.
  void schedule(std::shared_ptr<SettingsStore> store) {
    auto now = Clock::now();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // With a delay of 100 ms and a limit of 1000 ms, a change at 0 is due at 100, a second at 60
      // moves that to 160, and one at 950 gives min(1050, 1000) = 1000. An entry already present
      // keeps its `first`, which is what makes the limit hold.
      auto [it, added] = pending_.try_emplace(store.get(), Pending{store, now, now + delay_});
      if (!added) it->second.due = std::min(now + delay_, it->second.first + max_delay_);
    }
    // The thread may be in the untimed wait for an empty map, so without this wake-up a first
    // change would stay pending.
    wake_.notify_one();
  }

  // Stops the thread; what is still pending is left to the caller.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      // ~SettingsStores stops the scheduler and its destructor calls stop() again; this return
      // keeps the thread from being joined twice.
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  struct Pending {
    std::shared_ptr<SettingsStore> store;
    Clock::time_point first;
    Clock::time_point due;
  };

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (pending_.empty()) {
        // A wake-up without cause does no harm: the loop tests stopping_ and the map again before
        // acting.
        wake_.wait(lock);
        continue;
      }
      auto earliest = std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                        return a.second.due < b.second.due;
                      })->second.due;
      if (Clock::now() < earliest) {
        // The lock is released while waiting, so schedule() can add or postpone entries; the loop
        // then works out the earliest time afresh.
        wake_.wait_until(lock, earliest);
        continue;
      }
      std::vector<std::shared_ptr<SettingsStore>> due;
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.due <= Clock::now()) {
          // Moving the pointer out keeps the store alive for the write below, while the map key
          // stays intact for the erase.
          due.push_back(std::move(it->second.store));
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
      // Disk writes run unlocked so that schedule() need not wait for them. The entry is already
      // erased, so a change made during the write gets a new entry and a later save of its own.
      lock.unlock();
      // A failed write keeps the store's changes unsaved: the next change,
      // an explicit save or the close of the stores tries again.
      for (auto& store : due) (void)store->save_if_changed();
      lock.lock();
    }
  }

  const std::chrono::milliseconds delay_;
  const std::chrono::milliseconds max_delay_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Keyed by address for one entry per store; the shared pointer in the entry keeps that address
  // from being reused meanwhile.
  std::map<SettingsStore*, Pending> pending_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

std::string check_store_name(std::string_view name) {
  bool plain = !name.empty() && name != "." && name != ".." &&
               name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
  if (plain) return "";
  return "The settings store name \"" + text::to_valid_utf8(name) +
         "\" is not a plain file name inside the application-data folder.";
}

// ---- SettingsStore ----

SettingsStore::SettingsStore(std::string path, nlohmann::ordered_json data, fs::WriteFaults faults,
                             std::weak_ptr<SaveScheduler> scheduler)
    : path_(std::move(path)), faults_(std::move(faults)), scheduler_(std::move(scheduler)), data_(std::move(data)) {}

bool SettingsStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

std::optional<nlohmann::ordered_json> SettingsStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

std::vector<std::string> SettingsStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, value] : data_.items()) out.push_back(key);
  return out;
}

nlohmann::ordered_json SettingsStore::values() const {
  std::lock_guard lock(mutex_);
  // Starting from an array makes an empty store give [] and not null.
  auto out = nlohmann::ordered_json::array();
  for (const auto& [key, value] : data_.items()) out.push_back(value);
  return out;
}

nlohmann::ordered_json SettingsStore::entries() const {
  std::lock_guard lock(mutex_);
  auto out = nlohmann::ordered_json::array();
  for (const auto& [key, value] : data_.items()) out.push_back({key, value});
  return out;
}

size_t SettingsStore::size() const {
  std::lock_guard lock(mutex_);
  return data_.size();
}

std::string SettingsStore::set(const std::string& key, nlohmann::ordered_json value) {
  // The file's own object is one level more.
  if (json_input::depth(value) + 1 > kMaxSettingsNesting)
    return "The value for \"" + text::to_valid_utf8(key) + "\" cannot be saved: objects and arrays in it nest " +
           "deeper than the " + std::to_string(kMaxSettingsNesting - 1) + " levels a settings value may have.";
  {
    std::lock_guard lock(mutex_);
    data_[key] = std::move(value);
    ++version_;
  }
  changed();
  return "";
}

bool SettingsStore::erase(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    if (data_.erase(key) == 0) return false;
    ++version_;
  }
  changed();
  return true;
}

void SettingsStore::clear() {
  {
    std::lock_guard lock(mutex_);
    // Clearing an empty store leaves the version alone and so causes no write.
    if (data_.empty()) return;
    data_ = nlohmann::ordered_json::object();
    ++version_;
  }
  changed();
}

void SettingsStore::changed() {
  // shared_from_this() needs a store owned by a shared pointer, as load() creates it. Callers have
  // released mutex_ by now, so it is never held while the scheduler's mutex is taken.
  if (auto scheduler = scheduler_.lock()) scheduler->schedule(shared_from_this());
}

std::string SettingsStore::save() { return write(false); }

std::string SettingsStore::save_if_changed() { return write(true); }

std::string SettingsStore::write(bool only_if_changed) {
  // The snapshot is taken inside the write lock, so a later write always
  // carries later content than an earlier one.
  std::lock_guard write_lock(write_mutex_);
  std::string text;
  uint64_t version;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return "The settings file " + text::to_valid_utf8(path_) + " is not open.";
    if (only_if_changed && version_ == saved_version_) return "";
    // Invalid UTF-8 in a string is written as the replacement character; the default handler would
    // throw.
    text = data_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Noted with the snapshot: if version 5 is written while a change makes it 6, saved_version_
    // becomes 5 and the store still counts as changed.
    version = version_;
  }
  fs::Status status = fs::write_file_atomically(path_, text, faults_);
  if (!status.ok() && status.error().is_not_found()) {
    // The application-data folder does not exist before the first save.
    status = fs::create_folders(fs::parent(path_), 0700);
    if (status.ok()) status = fs::write_file_atomically(path_, text, faults_);
  }
  if (!status.ok())
    return "Couldn't save the settings file " + text::to_valid_utf8(path_) + ": " + status.error().text();
  std::lock_guard lock(mutex_);
  saved_version_ = std::max(saved_version_, version);
  return "";
}

void SettingsStore::replace_with_file_content(nlohmann::ordered_json data) {
  // Waits for a running write, so an older snapshot cannot land after the replacement.
  std::lock_guard write_lock(write_mutex_);
  std::lock_guard lock(mutex_);
  data_ = std::move(data);
  // Both counters move together, say from 3 and 2 to 4 and 4, so a save still pending finds
  // nothing to write.
  saved_version_ = ++version_;
}

void SettingsStore::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

// ---- SettingsStores ----

SettingsStores::SettingsStores() : SettingsStores(Options{}) {}

SettingsStores::SettingsStores(Options options)
    : options_(std::move(options)),
      scheduler_(std::make_shared<SaveScheduler>(options_.save_delay, options_.max_save_delay)) {}

SettingsStores::~SettingsStores() {
  // Joining the timer thread first lets its current batch finish; the loop then writes whatever is
  // still unsaved. Errors have nobody left to go to.
  scheduler_->stop();
  for (auto& [name, store] : stores_) (void)store->save_if_changed();
}

std::string SettingsStores::path_of(const std::string& name, std::string& error) const {
  error = check_store_name(name);
  if (!error.empty()) return "";
  fs::AppDataFolder folder = options_.folder ? options_.folder() : settings_folder();
  if (!folder.ok()) {
    error = folder.error;
    return "";
  }
  return fs::join(folder.path, name);
}

std::optional<nlohmann::ordered_json> SettingsStores::read_store_file(const std::string& path,
                                                                      std::string& error) const {
  auto content = fs::read_file(path);
  if (!content.ok()) {
    // Only a missing file counts as empty. Other read errors return nullopt, so no store opens
    // that could overwrite the file.
    if (content.error().is_not_found()) return nlohmann::ordered_json::object();
    error = "Couldn't read the settings file " + text::to_valid_utf8(path) + ": " + content.error().text();
    return std::nullopt;
  }
  if (classify_settings_text(*content) == SettingsText::kBlank) return nlohmann::ordered_json::object();
  if (auto object = parse_settings_object(*content)) return object;
  error = "The settings file " + text::to_valid_utf8(path) + " is damaged: it does not hold one JSON object.";
  return std::nullopt;
}

std::string SettingsStores::load(const std::string& name) {
  std::string error;
  // For a store not yet open, find() leaves its message in `error`; path_of() overwrites it before
  // the next test.
  if (find(name, error)) return "";
  std::string path = path_of(name, error);
  if (!error.empty()) return error;
  auto data = read_store_file(path, error);
  if (!data) return error;
  // Taken only after the file is read, so a slow disk does not hold up find() for other stores.
  std::lock_guard lock(mutex_);
  // A load running beside this one may have opened the store first.
  stores_.try_emplace(name, std::make_shared<SettingsStore>(path, std::move(*data), options_.faults, scheduler_));
  return "";
}

std::string SettingsStores::reload(const std::string& name) {
  std::string error;
  std::shared_ptr<SettingsStore> open = find(name, error);
  if (!open) return load(name);
  auto data = read_store_file(open->path(), error);
  if (!data) {
    // Closing comes before removal because callers and the scheduler may still hold this store;
    // from here its writes are refused.
    open->close();
    std::lock_guard lock(mutex_);
    auto it = stores_.find(name);
    // The file was read without mutex_, so another thread may have put a new store under this
    // name; only the one that failed is removed.
    if (it != stores_.end() && it->second == open) stores_.erase(it);
    return error;
  }
  // The store object stays the same, so pointers handed out earlier see the new content.
  open->replace_with_file_content(std::move(*data));
  return "";
}

std::shared_ptr<SettingsStore> SettingsStores::find(const std::string& name, std::string& error) const {
  error = check_store_name(name);
  if (!error.empty()) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = stores_.find(name);
  if (it != stores_.end()) return it->second;
  error = "The settings store \"" + text::to_valid_utf8(name) + "\" is not open; load it first.";
  return nullptr;
}

}  // namespace vellamir
