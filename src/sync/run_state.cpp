/*
 * Keeps the state that the threads of a sync run share, with a separate mutex for each of the
 * folder cache, the error list, the stop reason, the current file and the target folder. Getters
 * return copies made under the lock, except target_dir, which hands out a pointer to a folder that
 * stays put once opened. A stop travels from set_stop_reason through the atomic flag to the
 * workers that poll it.
 */
#include "sync/run_state.h"

namespace vellamir::sync {

// Lookups share the lock and do not block each other. A lookup followed by an insert is not one
// atomic step: two threads may both miss the same path and both insert it, which leaves a single
// entry.
bool FolderCheckCache::contains(const std::string& path) const {
  std::shared_lock lock(mutex_);
  return paths_.count(path) != 0;
}

void FolderCheckCache::insert(const std::string& path) {
  std::unique_lock lock(mutex_);
  paths_.insert(path);
}

void FolderCheckCache::clear() {
  std::unique_lock lock(mutex_);
  paths_.clear();
}

size_t FolderCheckCache::size() const {
  std::shared_lock lock(mutex_);
  return paths_.size();
}

RunState::RunState(const std::atomic<bool>& cancel, std::string target_root)
    : cancel_flag(cancel), target_root_(std::move(target_root)) {}

void RunState::record_error(std::string path, std::string message) {
  error_count.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(errors_mutex_);
  // The size includes entries from record_error_unlimited. Once 1000 are listed, the next error
  // here raises only error_count.
  if (errors_.size() < kMaxListedErrors) {
    errors_.push_back({std::move(path), std::move(message)});
  }
}

void RunState::record_error_unlimited(std::string path, std::string message) {
  error_count.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(errors_mutex_);
  errors_.push_back({std::move(path), std::move(message)});
}

std::vector<SyncError> RunState::errors() const {
  std::lock_guard lock(errors_mutex_);
  return errors_;
}

void RunState::set_stop_reason(const std::string& reason) {
  {
    std::lock_guard lock(stop_mutex_);
    if (!stop_reason_) stop_reason_ = reason;
  }
  // Raised after the reason is stored: the release pairs with the acquire in stopped(), so a
  // thread that sees the flag also finds a reason.
  stop_flag.store(true, std::memory_order_release);
}

bool RunState::stop_if_target_gone(const fs::OsError& error) {
  if (!error.is_device_gone()) return false;
  set_stop_reason(kStopTargetGone);
  return true;
}

std::optional<std::string> RunState::stop_reason() const {
  std::lock_guard lock(stop_mutex_);
  return stop_reason_;
}

void RunState::set_current_file(const std::string& path) {
  std::lock_guard lock(current_mutex_);
  if (current_file_) {
    current_file_->assign(path);  // reuses the buffer
  } else {
    current_file_ = path;
  }
}

std::optional<std::string> RunState::current_file() const {
  std::lock_guard lock(current_mutex_);
  return current_file_;
}

fs::Result<const fs::Folder*> RunState::target_dir() {
  // Fast path without the mutex: the acquire pairs with the release store below, so a thread that
  // reads true sees the fully assigned folder.
  if (target_open_.load(std::memory_order_acquire)) return &target_dir_;
  std::lock_guard lock(target_mutex_);
  // Checked again because another thread may have opened the folder while this one waited; the
  // mutex already gives the ordering, so relaxed is enough.
  if (!target_open_.load(std::memory_order_relaxed)) {
    auto opened = fs::Folder::open_nofollow(target_root_);
    if (!opened.ok()) return opened.error();
    target_dir_ = std::move(opened.value());
    target_open_.store(true, std::memory_order_release);
  }
  return &target_dir_;
}

}  // namespace vellamir::sync
