// What every thread of one sync run shares: the cancel and stop flags, the
// counters, the error list, the current file and the folder-check cache.
// One instance per run; the executor creates it and drops it at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "fsutil/folder.h"
#include "fsutil/result.h"

namespace vellamir::sync {

class Keeper;

// Entry errors kept in the list; every error is still counted.
inline constexpr size_t kMaxListedErrors = 1000;

// Why a run stopped early, as the "Sync stopped: " line says it.
inline constexpr const char* kStopDiskFull = "the target disk is full";
inline constexpr const char* kStopTargetGone = "the target folder is no longer available";

// Flushing is a part of finalizing: the target's file system is being
// made durable, which on a slow drive takes a while of its own.
enum class SyncPhase : uint8_t { kDeleting = 0, kCopying = 1, kFinalizing = 2, kFlushing = 3 };

struct SyncError {
  std::string path;     // the plan entry's relative path; empty for the run
  std::string message;  // a complete sentence for the user

  bool operator==(const SyncError&) const = default;
};

// Absolute folder paths found to be real folders during this run, so that
// each folder is inspected on disk about once. Never emptied while the run
// lasts.
class FolderCheckCache {
 public:
  bool contains(const std::string& path) const;
  void insert(const std::string& path);
  void clear();
  size_t size() const;

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_set<std::string> paths_;
};

class RunState {
 public:
  // `cancel_flag` is the running operation's flag in AppState; it must
  // outlive the run. `target_root` is the plan's absolute target folder.
  RunState(const std::atomic<bool>& cancel_flag, std::string target_root);
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  const std::atomic<bool>& cancel_flag;  // read only; set by cancel_operation
  std::atomic<bool> stop_flag{false};    // set with the stop reason

  // Counters: atomic, only ever increased.
  std::atomic<uint64_t> done_bytes{0};   // planned file sizes accounted as done
  std::atomic<uint64_t> done_files{0};   // file operations finished, with or without error
  std::atomic<uint64_t> delete_done{0};  // delete units finished
  std::atomic<uint64_t> error_count{0};  // every error, listed or not
  std::atomic<uint64_t> copied{0};
  std::atomic<uint64_t> updated{0};
  std::atomic<uint64_t> verified_identical{0};
  std::atomic<uint64_t> verified_changed{0};
  std::atomic<uint64_t> deleted_files{0};
  std::atomic<uint64_t> deleted_dirs{0};
  std::atomic<uint64_t> bytes_written{0};
  std::atomic<uint64_t> moved{0};
  // Added to the progress totals by moves that fell back: the bytes copied
  // instead and the deletions (a move already counts as a file).
  std::atomic<uint64_t> added_bytes{0};
  std::atomic<uint64_t> added_delete_units{0};

  std::atomic<SyncPhase> phase{SyncPhase::kDeleting};

  FolderCheckCache folder_cache;

  // Where this run keeps what it replaces or deletes, and journals every
  // change; null when keeping is off. Set before the first change.
  Keeper* keeper = nullptr;

  // Set once a copy found that the target's file system cannot share
  // blocks with the source's: later copies skip the attempt. One run has
  // one source and one target file system (mounts below them are links).
  std::atomic<bool> clone_unsupported{false};

  bool cancelled() const { return cancel_flag.load(std::memory_order_relaxed); }
  bool stopped() const { return stop_flag.load(std::memory_order_acquire); }
  // The test every worker makes between entries and inside long work.
  bool should_stop() const { return cancelled() || stopped(); }

  // Counts the error; lists it while fewer than kMaxListedErrors are listed.
  void record_error(std::string path, std::string message);
  // The one run-level entry about a stopped run: counted and always listed.
  void record_error_unlimited(std::string path, std::string message);
  std::vector<SyncError> errors() const;  // in the order they were added

  // The first reason wins; also raises the stop flag.
  void set_stop_reason(const std::string& reason);
  // A target operation's error that says the target's drive is gone (a
  // drive pulled out, a FUSE driver that ended) stops the run: every
  // further entry would fail the same way. Returns whether it did.
  bool stop_if_target_gone(const fs::OsError& error);
  std::optional<std::string> stop_reason() const;

  // The relative path last worked on; empty until the first entry.
  void set_current_file(const std::string& path);
  std::optional<std::string> current_file() const;

  const std::string& target_root() const { return target_root_; }

  // The target folder, opened once without following a link at its last
  // component. Every change below the target is made relative to this
  // descriptor, so a target swapped for a link during the run is never
  // written through. A failed open is retried on the next call.
  fs::Result<const fs::Folder*> target_dir();

 private:
  const std::string target_root_;

  mutable std::mutex errors_mutex_;
  std::vector<SyncError> errors_;

  mutable std::mutex stop_mutex_;
  std::optional<std::string> stop_reason_;

  mutable std::mutex current_mutex_;
  std::optional<std::string> current_file_;

  std::mutex target_mutex_;
  std::atomic<bool> target_open_{false};
  fs::Folder target_dir_;
};

}  // namespace vellamir::sync
