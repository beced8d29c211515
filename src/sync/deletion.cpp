/*
 * Carries out a plan's deletes on a TBB arena: the single files first, then the folders. Each
 * entry is checked against the sync scope and its chain of parent folders, its parent is opened,
 * and the entry is then either handed to the run's keeper or removed. Folders are emptied from the
 * inside out with siblings in parallel, and a whole-tree removal is the fallback when that walk
 * fails. Threads share the RunState, whose stop flag they poll and whose atomic counters they
 * raise. An entry that is refused or fails still counts its planned units, unless the run is
 * stopping, so that progress reaches the planned total.
 */
#include "sync/deletion.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <exception>
#include <mutex>
#include <optional>

#include "fsutil/file_ops.h"
#include "sync/keeper.h"
#include "sync/path_guards.h"
#include "sync/target_access.h"
#include "sync/temp_names.h"

namespace vellamir::sync {

namespace {

constexpr const char* kOutsideScope = "Refusing to delete a path outside the sync scope";

// Clamped at zero because the values are unsigned: a folder may hold more than was planned, and 13
// - 15 would wrap to a huge number.
uint64_t remaining(uint64_t total, uint64_t done) { return total > done ? total - done : 0; }

// An empty parent stands for the target root, so no leading slash is added.
std::string child_path(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

std::string delete_failed(const fs::OsError& error) { return "Delete failed: " + error.text(); }

// What one folder delete has seen removed so far; reports come from every
// pool thread.
struct FolderBookkeeping {
  // Removals already added to delete_done for this entry. The caller subtracts them from the
  // planned units to find what is still to be added.
  std::atomic<uint64_t> reported{0};
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> folders{0};
};

// Has no value for links, since their removal is not reported.
enum class RemovedKind { kFile, kFolder };

// The context of one folder delete, shared by its whole tree.
struct TreeDeletion {
  // Both references are borrowed, so the job must not outlive the call to delete_one_folder that
  // builds it.
  RunState& state;
  const scan::FolderDelete& entry;
  FolderBookkeeping book;

  // Called once an entry is gone. delete_done and reported rise together, which keeps the later
  // top-up exact. A top folder that makes way for a file is a unit of progress but not a deleted
  // folder: with 10 files and 2 inner folders, 13 units are done either way, but deleted_dirs is 2
  // instead of 3.
  void report(RemovedKind kind, const std::string& parent_relative, const std::string& name, bool is_top) {
    state.delete_done.fetch_add(1, std::memory_order_relaxed);
    uint64_t count = book.reported.fetch_add(1, std::memory_order_relaxed) + 1;
    // Publishes a name on the 64th removal, the 128th and so on; a smaller tree keeps showing the
    // entry's own path.
    if (count % 64 == 0) state.set_current_file(child_path(parent_relative, name));
    switch (kind) {
      case RemovedKind::kFile:
        book.files.fetch_add(1, std::memory_order_relaxed);
        state.deleted_files.fetch_add(1, std::memory_order_relaxed);
        break;
      case RemovedKind::kFolder:
        if (is_top && entry.replaced_by_file) break;
        book.folders.fetch_add(1, std::memory_order_relaxed);
        state.deleted_dirs.fetch_add(1, std::memory_order_relaxed);
        break;
    }
  }
};

// With neither field set, the entry was removed or was already gone.
struct TreeResult {
  bool interrupted = false;
  std::optional<fs::OsError> error;
};

// Declared early because delete_folder and delete_tree call each other.
TreeResult delete_tree(TreeDeletion& job, const fs::Folder& parent, const std::string& parent_relative,
                       const std::string& name, fs::EntryKind kind, bool is_top);

// A link is removed as a file, else as a folder; its destination is never
// touched. It is not reported: the plan's units count only files and
// folders, so a removed link counted as one would carry deleteDone past
// deleteTotal.
TreeResult delete_link(const fs::Folder& parent, const std::string& name) {
  // Some platforms remove a link to a folder only through the folder call, hence the second
  // attempt. If both fail, the first error is the one returned.
  fs::Status as_file = fs::remove_file_at(parent, name);
  if (!as_file.ok() && !as_file.error().is_not_found()) {
    fs::Status as_folder = fs::remove_folder_at(parent, name);
    if (!as_folder.ok() && !as_folder.error().is_not_found()) return {false, as_file.error()};
  }
  return {};
}

TreeResult delete_folder(TreeDeletion& job, const fs::Folder& parent, const std::string& parent_relative,
                         const std::string& name, bool is_top) {
  auto opened = parent.open_beneath(name);
  if (!opened.ok()) {
    // Already gone counts as success but is not reported; the top-up in delete_one_folder adds its
    // units.
    if (opened.error().is_not_found()) return {};
    if (opened.error().is_link() || opened.error().is_not_folder()) {
      // Replaced since it was listed, or the root of a mount: never entered.
      auto meta = parent.child_metadata(name);
      if (meta.ok() && meta->is_link()) return delete_link(parent, name);
      // A file now stands where the folder was, so it is removed and counted as a file.
      if (meta.ok() && meta->is_file()) return delete_tree(job, parent, parent_relative, name, meta->kind, is_top);
    }
    return {false, opened.error()};
  }
  const fs::Folder& folder = opened.value();
  // The listing is complete before the first removal, so removals cannot disturb it and the loop
  // can be split by index.
  std::vector<fs::FolderEntry> entries;
  fs::Status listed = folder.list(entries);
  if (!listed.ok()) {
    if (listed.error().is_not_found()) return {};
    return {false, listed.error()};
  }

  const std::string relative = child_path(parent_relative, name);
  std::atomic<bool> interrupted{false};
  std::mutex error_mutex;
  std::optional<fs::OsError> first_error;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, entries.size()), [&](const tbb::blocked_range<size_t>& range) {
    for (size_t i = range.begin(); i != range.end(); ++i) {
      if (job.state.should_stop()) {
        interrupted.store(true, std::memory_order_relaxed);
        // Passes over the rest of the range without removing anything; other threads see the same
        // flag at their next entry.
        continue;
      }
      // The kind comes from the listing and may be out of date; delete_folder looks again when a
      // folder turns out to be something else.
      TreeResult child = delete_tree(job, folder, relative, entries[i].name, entries[i].kind, false);
      if (child.interrupted) interrupted.store(true, std::memory_order_relaxed);
      if (child.error) {
        std::lock_guard lock(error_mutex);
        // Keeps the first error to arrive, which depends on timing. The siblings carry on, so one
        // stuck file does not keep the others from being removed.
        if (!first_error) first_error = child.error;
      }
    }
  });

  // parallel_for has returned, so no lock is needed here. The error goes before the interruption,
  // because the caller must record it even when the run is stopping.
  if (first_error) return {false, first_error};
  // Asking again also catches a stop that came after the last child, or in an empty folder.
  if (interrupted.load() || job.state.should_stop()) return {true, std::nullopt};
  // Reached only when each child was removed or found missing. An entry added since the listing
  // makes this fail, which sends the caller to its fallback.
  fs::Status removed = remove_folder_retrying(parent, name);
  if (!removed.ok()) return {false, removed.error()};
  job.report(RemovedKind::kFolder, parent_relative, name, is_top);
  return {};
}

TreeResult delete_tree(TreeDeletion& job, const fs::Folder& parent, const std::string& parent_relative,
                       const std::string& name, fs::EntryKind kind, bool is_top) {
  switch (kind) {
    case fs::EntryKind::kLink:
      return delete_link(parent, name);
    case fs::EntryKind::kFolder:
      return delete_folder(job, parent, parent_relative, name, is_top);
    case fs::EntryKind::kFile:
      break;
  }
  // Not-found is success here, so a file that vanished after the listing is still reported as
  // removed.
  fs::Status removed = remove_file_retrying(parent, name);
  if (!removed.ok()) return {false, removed.error()};
  job.report(RemovedKind::kFile, parent_relative, name, is_top);
  return {};
}

// Moves the entry at `path` (in `parent`) into the run's kept files,
// journalled first. Nothing there is success, as for a delete.
fs::Status keep_entry(RunState& state, const fs::Folder& parent, const std::string& path, RecordKind kind) {
  const std::string name(name_of(path));
  // A temporary file an earlier run left is the sync's own: not kept.
  if (kind == RecordKind::kFileDeleted && name.ends_with(kTempSuffix)) return remove_file_retrying(parent, name);
  auto meta = parent.child_metadata(name);
  // Nothing there means nothing to restore, so no record is handed to the keeper.
  if (!meta.ok()) return meta.error().is_not_found() ? fs::Status() : fs::Status(meta.error());
  JournalRecord record;
  record.kind = kind;
  record.path = path;
  record.old_size = meta->size;
  record.old_modified = meta->modified;
  record.old_accessed = meta->accessed;
  auto kept = state.keeper->keep(parent, name, std::move(record));
  // The entry may vanish between the metadata read and the move; that too counts as success.
  if (!kept.ok() && !kept.error().is_not_found()) return kept.error();
  return {};
}

// One entry is one unit, counted whether it was removed, refused or failed. Only a stop seen at
// the start leaves it uncounted.
void delete_one_file(const scan::StoredPlan& plan, RunState& state, const scan::FileDelete& entry) {
  if (state.should_stop()) return;
  if (!path_in_scope(plan, entry.path)) {
    state.record_error(entry.path, kOutsideScope);
  } else if (auto refused = check_folder_chain(state.folder_cache, plan.target_root, entry.path, false)) {
    state.record_error(entry.path, *refused);
  } else {
    state.set_current_file(entry.path);
    // The chain check above may have answered from its cache, so the folder is opened anew and can
    // still be refused if it has since been swapped for a link.
    OpenedFolder parent = open_target_folder(state, parent_of(entry.path), /*create=*/false);
    std::optional<std::string> failure;
    if (parent.ok()) {
      fs::Status removed = state.keeper != nullptr
                               ? keep_entry(state, parent.folder(), entry.path, RecordKind::kFileDeleted)
                               : remove_file_retrying(parent.folder(), std::string(name_of(entry.path)));
      if (!removed.ok()) {
        failure = delete_failed(removed.error());
        state.stop_if_target_gone(removed.error());
      }
    } else if (!parent.not_found()) {  // a missing folder holds no file
      failure = parent.message("Delete failed");
      // There is an OS error to examine only for some failures, so the pointer may be null.
      if (const fs::OsError* error = parent.os_error()) state.stop_if_target_gone(*error);
    }
    if (failure) {
      state.record_error(entry.path, *failure);
    } else if (entry.counts_as_update) {
      state.updated.fetch_add(1, std::memory_order_relaxed);
    } else {
      state.deleted_files.fetch_add(1, std::memory_order_relaxed);
    }
  }
  state.delete_done.fetch_add(1, std::memory_order_relaxed);
  if (entry.counts_as_update) state.done_files.fetch_add(1, std::memory_order_relaxed);
}

// The platform's whole-tree removal, then once more after making every
// entry writable. Success when either attempt succeeds or finds nothing.
std::optional<fs::OsError> remove_whole_tree(const fs::Folder& parent, const std::string& name) {
  // The writable pass in between is best effort and its result is ignored: the second removal
  // decides.
  fs::Status first = fs::remove_tree_at(parent, name);
  if (first.ok() || first.error().is_not_found()) return std::nullopt;
  (void)fs::make_tree_writable_at(parent, name);
  fs::Status second = fs::remove_tree_at(parent, name);
  if (second.ok() || second.error().is_not_found()) return std::nullopt;
  return second.error();
}

void delete_one_folder(const scan::StoredPlan& plan, RunState& state, const scan::FolderDelete& entry) {
  if (state.should_stop()) return;
  // Everything planned inside plus the folder itself: 10 files and 2 inner folders make 13 units.
  const uint64_t units = entry.files + entry.dirs + 1;
  if (!path_in_scope(plan, entry.path)) {
    state.record_error(entry.path, kOutsideScope);
    state.delete_done.fetch_add(units, std::memory_order_relaxed);
    return;
  }
  if (auto refused = check_folder_chain(state.folder_cache, plan.target_root, entry.path, false)) {
    state.record_error(entry.path, *refused);
    state.delete_done.fetch_add(units, std::memory_order_relaxed);
    return;
  }
  state.set_current_file(entry.path);
  TreeDeletion job{state, entry, {}};
  const std::string name(name_of(entry.path));
  const std::string parent_relative(parent_of(entry.path));

  if (state.should_stop()) return;  // interrupted before anything was removed
  OpenedFolder parent = open_target_folder(state, parent_relative, /*create=*/false);
  if (!parent.ok()) {
    // A missing parent means the folder is gone too, so its units are counted without an error.
    if (!parent.not_found()) {
      state.record_error(entry.path, parent.message("Delete failed"));
      if (const fs::OsError* error = parent.os_error()) state.stop_if_target_gone(*error);
    }
    state.delete_done.fetch_add(units, std::memory_order_relaxed);
    return;
  }
  if (state.keeper != nullptr) {
    // Kept whole by one rename: nothing inside is touched.
    fs::Status kept = keep_entry(state, parent.folder(), entry.path, RecordKind::kFolderDeleted);
    if (!kept.ok()) {
      state.record_error(entry.path, delete_failed(kept.error()));
      state.stop_if_target_gone(kept.error());
    } else {
      // Nothing is walked on this path, so the counts are taken from the plan.
      state.deleted_files.fetch_add(entry.files, std::memory_order_relaxed);
      state.deleted_dirs.fetch_add(entry.dirs + (entry.replaced_by_file ? 0 : 1), std::memory_order_relaxed);
    }
    state.delete_done.fetch_add(units, std::memory_order_relaxed);
    return;
  }
  TreeResult result;
  // Looks at what stands at the path now, not at what the plan saw: a link there is removed as a
  // link, a file as a file.
  auto meta = parent.folder().child_metadata(name);
  if (!meta.ok()) {
    if (!meta.error().is_not_found()) result.error = meta.error();
  } else {
    result = delete_tree(job, parent.folder(), parent_relative, name, meta->kind, /*is_top=*/true);
  }

  const uint64_t reported = job.book.reported.load();
  if (!result.error) {
    // Adds the units the walk did not report, such as entries already gone. An interrupted entry
    // gets no top-up, so progress shows only what was really removed.
    if (!result.interrupted) state.delete_done.fetch_add(remaining(units, reported));
    return;
  }
  // No fallback once the run is stopping or the target is gone; the error is recorded and the
  // units are left uncounted.
  if (state.should_stop() || state.stop_if_target_gone(*result.error)) {
    state.record_error(entry.path, delete_failed(*result.error));
    return;
  }
  if (auto last = remove_whole_tree(parent.folder(), name)) {
    state.record_error(entry.path, delete_failed(*last));
    state.stop_if_target_gone(*last);
    // Only progress is topped up. How much the failed fallback removed is unknown, so the deleted
    // counts stay at what the walk reported.
    state.delete_done.fetch_add(remaining(units, job.book.reported.load()));
    return;
  }
  // The fallback reports nothing by itself, so the rest of the plan is added: if the walk removed
  // 7 of 10 files, 3 more are counted.
  state.deleted_files.fetch_add(remaining(entry.files, job.book.files.load()));
  state.deleted_dirs.fetch_add(remaining(entry.dirs + (entry.replaced_by_file ? 0 : 1), job.book.folders.load()));
  state.delete_done.fetch_add(remaining(units, job.book.reported.load()));
}

// Shared by files and folders, with the removal passed in. The second attempt also happens for an
// entry that was not read-only, which gives a passing failure another chance.
template <typename Retry>
fs::Status remove_retrying(const fs::Folder& folder, const std::string& name, Retry remove) {
  fs::Status first = remove(folder, name);
  if (first.ok() || first.error().is_not_found()) return {};
  auto meta = folder.child_metadata(name);
  if (!meta.ok()) return first;
  // A link's permissions are left alone; it goes straight to the second attempt.
  if (meta->read_only && !meta->is_link()) {
    if (!fs::make_writable_at(folder, name).ok()) return first;
  }
  fs::Status second = remove(folder, name);
  if (second.ok() || second.error().is_not_found()) return {};
  return second;
}

}  // namespace

// The global limit lets the pool have more threads than processors (the
// count is the user's choice); it lives exactly as long as the pool.
struct DeletionPool::Limit {
  explicit Limit(unsigned threads) : control(tbb::global_control::max_allowed_parallelism, threads) {}
  tbb::global_control control;
};

DeletionPool::DeletionPool(unsigned threads) : threads_(threads) {}

// The arena goes first, so the limit stays in force for as long as the arena exists. Limit is a
// complete type here, which its unique_ptr needs.
DeletionPool::~DeletionPool() {
  arena_.reset();
  limit_.reset();
}

std::unique_ptr<DeletionPool> DeletionPool::start(unsigned threads, std::string& error) {
  if (threads == 0) threads = 1;
  try {
    // Uses plain new because the constructor is private and out of make_unique's reach.
    std::unique_ptr<DeletionPool> pool(new DeletionPool(threads));
    pool->limit_ = std::make_unique<Limit>(threads);
    // One slot is reserved for the calling thread: with 4 threads, that is the caller and up to 3
    // workers.
    pool->arena_ = std::make_unique<tbb::task_arena>(static_cast<int>(threads), 1);
    // Sets the arena up now instead of at first use, so a failure is caught here and returned as
    // text.
    pool->arena_->initialize();
    return pool;
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

void delete_files(const scan::StoredPlan& plan, RunState& state, DeletionPool& pool) {
  const auto& entries = plan.file_deletes;
  pool.arena().execute([&] {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, entries.size()), [&](const tbb::blocked_range<size_t>& range) {
      for (size_t i = range.begin(); i != range.end(); ++i) {
        delete_one_file(plan, state, entries[i]);
      }
    });
  });
}

void delete_folders(const scan::StoredPlan& plan, RunState& state, DeletionPool& pool) {
  const auto& entries = plan.folder_deletes;
  pool.arena().execute([&] {
    // Ranges can split down to a single folder. The nested loops in delete_folder run in the same
    // arena, so idle threads can help with one large tree.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, entries.size(), 1), [&](const tbb::blocked_range<size_t>& range) {
      for (size_t i = range.begin(); i != range.end(); ++i) {
        delete_one_folder(plan, state, entries[i]);
      }
    });
  });
}

bool run_delete_phase(const scan::StoredPlan& plan, RunState& state, unsigned pool_size) {
  std::string error;
  auto pool = DeletionPool::start(pool_size, error);
  if (!pool) {
    state.record_error("", "Cannot start the worker threads: " + error);
    return false;
  }
  // Both calls block until their work is done, so no folder walk overlaps the single-file deletes.
  delete_files(plan, state, *pool);
  delete_folders(plan, state, *pool);
  return true;
}

fs::Status remove_file_retrying(const fs::Folder& folder, const std::string& name) {
  return remove_retrying(folder, name, fs::remove_file_at);
}

fs::Status remove_folder_retrying(const fs::Folder& folder, const std::string& name) {
  return remove_retrying(folder, name, fs::remove_folder_at);
}

}  // namespace vellamir::sync
