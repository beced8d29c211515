// The key/value settings store. Each store is one JSON object kept in a
// file of the application-data folder and held in memory while the program
// runs. A change is written about 100 ms after the last one (saves
// coalesce), an explicit save writes at once, and every write replaces the
// file atomically, so a crash leaves the old or the new file, never a mix.
// A file that cannot be read or parsed is never written: the store does
// not open, so an empty store can never replace the user's settings.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fsutil/app_data_dir.h"
#include "fsutil/atomic_write.h"

namespace vellamir {

class SaveScheduler;

// "" when `name` can name a store: one plain file name inside the
// application-data folder (no folder part, no "." or ".."), else the
// message. A page can therefore never make the store write elsewhere.
std::string check_store_name(std::string_view name);

// One open store. Thread-safe; reads and changes never wait for the disk.
class SettingsStore : public std::enable_shared_from_this<SettingsStore> {
 public:
  SettingsStore(std::string path, nlohmann::ordered_json data, fs::WriteFaults faults,
                std::weak_ptr<SaveScheduler> scheduler);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  const std::string& path() const { return path_; }

  bool has(const std::string& key) const;
  std::optional<nlohmann::ordered_json> get(const std::string& key) const;
  std::vector<std::string> keys() const;
  nlohmann::ordered_json values() const;   // array, in key order
  nlohmann::ordered_json entries() const;  // array of [key, value]
  size_t size() const;

  // Changes schedule a save. A new key goes last; an existing key keeps its
  // place. set() refuses, with the message, a value the file could not hold
  // and be read back (nested deeper than the settings file allows); "" when
  // it is set.
  std::string set(const std::string& key, nlohmann::ordered_json value);
  bool erase(const std::string& key);  // true when the key was there
  void clear();

  // Writes the file now, changed or not; "" or the message. Creates the
  // missing folder first.
  std::string save();
  // Writes only when something changed since the last write.
  std::string save_if_changed();

  // Replaces the content with what was just read from the file.
  void replace_with_file_content(nlohmann::ordered_json data);
  // The store stops writing for good (its file failed to reload).
  void close();

 private:
  std::string write(bool only_if_changed);
  void changed();

  const std::string path_;
  const fs::WriteFaults faults_;
  const std::weak_ptr<SaveScheduler> scheduler_;
  std::mutex write_mutex_;    // one write at a time; taken before mutex_
  mutable std::mutex mutex_;  // the fields below
  nlohmann::ordered_json data_;
  uint64_t version_ = 0;        // counts changes
  uint64_t saved_version_ = 0;  // the version on disk
  bool closed_ = false;
};

// The open stores, by name, and the one timer thread that saves them.
class SettingsStores {
 public:
  struct Options {
    // Where the stores live; the product's application-data folder.
    std::function<fs::AppDataFolder()> folder;
    fs::WriteFaults faults;  // for tests
    std::chrono::milliseconds save_delay{100};
    // A store that keeps changing is still saved this long after its first
    // unsaved change.
    std::chrono::milliseconds max_save_delay{1000};
  };

  SettingsStores();
  explicit SettingsStores(Options options);
  // Writes every unsaved change, then stops the timer.
  ~SettingsStores();
  SettingsStores(const SettingsStores&) = delete;
  SettingsStores& operator=(const SettingsStores&) = delete;

  // Opens the store `name` by reading its file, unless it is open already.
  // A missing or blank file opens an empty store. "" or the message.
  std::string load(const std::string& name);
  // Reads the file again, dropping unsaved changes. When that fails the
  // store closes and writes nothing more until it is loaded again.
  std::string reload(const std::string& name);
  // The open store, or nullptr with the message in `error`.
  std::shared_ptr<SettingsStore> find(const std::string& name, std::string& error) const;

 private:
  // The file's content as a store, or the message.
  std::optional<nlohmann::ordered_json> read_store_file(const std::string& path, std::string& error) const;
  std::string path_of(const std::string& name, std::string& error) const;

  const Options options_;
  std::shared_ptr<SaveScheduler> scheduler_;
  mutable std::mutex mutex_;  // stores_
  std::map<std::string, std::shared_ptr<SettingsStore>, std::less<>> stores_;
};

}  // namespace vellamir
