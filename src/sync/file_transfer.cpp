/*
 * Carries out one planned transfer: the content goes to a temporary name beside the target, gets
 * its mode and times there, and is then renamed into place. process_transfer is the entry. It
 * checks the scope, lets transfer_in_scope check and open the parent folder, and from there a
 * verify compares contents first while a copy or update goes straight to copy_via_temp. Failures
 * travel back as FileOutcome values, and process_transfer alone turns them into counters, recorded
 * errors and a stop reason. RunState is shared by the worker threads, so its counters are atomic;
 * a TransferWorker belongs to one thread.
 */
#include "sync/file_transfer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "fsutil/file_ops.h"
#include "scan/comparison.h"
#include "sync/deletion.h"
#include "sync/keeper.h"
#include "sync/path_guards.h"
#include "sync/target_access.h"
#include "sync/temp_names.h"

namespace vellamir::sync {

namespace {

// ORed into the mode of each temporary file, so a source with mode 0444 yields a copy with 0644
// that can still be replaced or given new times later.
constexpr uint32_t kOwnerWrite = 0200;

bool cancelled(const std::atomic<bool>& cancel) { return cancel.load(std::memory_order_relaxed); }

// Removes the temporary file if something is there; a leftover that cannot
// be removed shows up when the temporary file is created.
void remove_temp(const fs::Folder& folder, const std::string& temp) {
  if (folder.child_metadata(temp).ok()) (void)remove_file_retrying(folder, temp);
}

// The copy's replace, after the first rename gave `renamed`: a read-only
// target is made writable, then removed, before giving up.
std::optional<FileOutcome> replace_target(const fs::Folder& folder, const std::string& temp, const std::string& name,
                                          fs::Status renamed) {
  constexpr const char* kWhat = "Cannot replace target file";
  if (renamed.ok()) return std::nullopt;
  // Only an existing entry that is neither a folder nor a link goes on to the stronger steps.
  // Otherwise the first rename's error is reported, since removing something would not help or
  // would destroy the wrong thing.
  auto target = folder.child_metadata(name);
  if (!target.ok() || target->is_folder() || target->is_link()) {
    return FileOutcome::target_failure(kWhat, renamed.error(), true, name);
  }
  // The result is dropped because the rename that follows shows whether it helped.
  if (target->read_only) (void)fs::make_writable_at(folder, name);
  renamed = fs::rename_at(folder, temp, name);
  if (renamed.ok()) return std::nullopt;
  fs::Status removed = remove_file_retrying(folder, name);
  if (!removed.ok()) return FileOutcome::target_failure(kWhat, removed.error(), true);
  renamed = fs::rename_at(folder, temp, name);
  if (renamed.ok()) return std::nullopt;
  return FileOutcome::target_failure(kWhat, renamed.error(), true, name);
}

// Writes the content of `source` into `temp` (the temporary name of
// `name`); the temporary file carries the source's permission bits (never
// read-only) and times.
FileOutcome fill_temp(fs::File& from, const fs::Folder& folder, const std::string& temp, const std::string& name,
                      RunState& state, FileProgress& progress, bool umask_rules) {
  const std::atomic<bool>& cancel = state.cancel_flag;
  const fs::Metadata& source_meta = from.metadata_at_open();
  // Below the threshold one call does it all, as the system copy does, and
  // every failure is "Copy failed".
  const bool chunked = source_meta.size >= kChunkedCopyThreshold;
  // Picks the wording by size: below the threshold the specific text is swapped for "Copy failed".
  // New failure paths that can occur for small files should go through it to keep that promise.
  auto what = [chunked](const char* specific) { return chunked ? specific : "Copy failed"; };

  // Created with the wanted mode: where the umask alone rules and leaves
  // it whole, no separate call is needed to set it.
  const uint32_t wanted = (source_meta.permissions | kOwnerWrite) & 07777;
  // With a umask of 022, a wanted 0644 survives whole and needs no further call, while 0664 would
  // be created as 0644 and must be set afterwards. A set-id or sticky bit is cut by the 0777 mask,
  // so such a mode never compares equal and is set explicitly.
  const bool mode_done = umask_rules && (wanted & 0777 & ~fs::creation_mask()) == wanted;
  auto to = fs::File::create_at(folder, temp, wanted);
  if (!to.ok() && to.error().already_exists()) {
    // Left over from an interrupted run (or anything else in its place).
    (void)remove_file_retrying(folder, temp);
    // Tried once more only; if the leftover could not be removed, this second error is the one
    // reported.
    to = fs::File::create_at(folder, temp, wanted);
  }
  if (!to.ok()) return FileOutcome::target_failure(what("Cannot create temporary file"), to.error(), true, name);

  fs::ContentCopier copier(from, *to);
  uint64_t copied = 0;
  bool cloned = false;
  // The flag is shared by all workers, so one "not supported" answer spares later files the
  // attempt. Relaxed order is enough: a worker that misses the change merely tries one clone in
  // vain.
  if (!state.clone_unsupported.load(std::memory_order_relaxed)) {
    auto clone = copier.clone_whole();
    if (!clone.ok()) return FileOutcome::target_failure(what("Cannot write target"), clone.error(), true);
    cloned = *clone == fs::ContentCopier::Clone::kDone;
    if (*clone == fs::ContentCopier::Clone::kNotSupported) {
      state.clone_unsupported.store(true, std::memory_order_relaxed);
    }
  }
  if (cloned) {
    // A clone reports no byte count, so the size is read back from the temporary file.
    auto meta = to->metadata();
    if (!meta.ok()) return FileOutcome::target_failure(what("Cannot write target"), meta.error(), true);
    copied = meta->size;
    progress.add(copied);
    // Only large files look at the cancel flag once their content is written; a small one is
    // carried through to its rename.
    if (chunked && cancelled(cancel)) return FileOutcome::cancelled();
  } else if (!chunked) {
    auto n = copier.copy_rest(source_meta.size);
    // Which side failed matters beyond the message: only target_failure can report the target as
    // gone, and that ends the whole run. An error from reading the source must not do so.
    if (!n.ok() && copier.failed_on_read()) return FileOutcome::failure("Copy failed", n.error(), true);
    if (!n.ok()) return FileOutcome::target_failure("Copy failed", n.error(), true);
    copied = *n;
    progress.add(copied);
  } else {
    for (;;) {
      auto n = copier.copy_chunk(kCopyChunk);
      if (!n.ok()) {
        if (copier.failed_on_read()) return FileOutcome::failure("Cannot read source", n.error(), false);
        return FileOutcome::target_failure("Cannot write target", n.error(), true);
      }
      // The loop runs to the real end of the source, not to the size seen at open, so `copied` can
      // differ from the planned size. FileProgress caps what is counted.
      if (*n == 0) break;
      copied += *n;
      progress.add(copied);
      if (cancelled(cancel)) return FileOutcome::cancelled();
    }
  }

  fs::Status done;
  if (!mode_done) done = to->set_permissions(wanted);
  if (!done.ok()) return FileOutcome::target_failure(what("Cannot set permissions"), done.error(), true);
  // Set on the open file, before the rename: the target never shows new
  // content with an old time.
  done = to->set_times(source_meta.accessed, source_meta.modified);
  if (!done.ok()) return FileOutcome::target_failure("Cannot set modification time", done.error(), false);
  // Closed explicitly and checked, because some file systems report a failed write only at close;
  // the rename must not follow such a failure.
  done = to->close();
  if (!done.ok()) return FileOutcome::target_failure(what("Cannot write target"), done.error(), true);
  return FileOutcome::success(copied);
}

// The source could not be opened: the by-path look tells a vanished or
// changed source from one that cannot be read.
FileOutcome source_failure(const std::string& source, const fs::OsError& open_error) {
  auto meta = fs::metadata(source);
  if (!meta.ok()) return FileOutcome::failure("Cannot read source", meta.error(), false);
  // The open error is asked as well as the fresh look, since the path may have changed between the
  // two.
  if (!meta->is_file() || open_error.is_folder() || open_error.is_not_regular_file()) {
    return FileOutcome::failure("Source is no longer a file");
  }
  const bool chunked = meta->size >= kChunkedCopyThreshold;
  return FileOutcome::failure(chunked ? "Cannot open source" : "Copy failed", open_error, !chunked);
}

// Returns an optional so that it can fill Compared::outcome directly.
std::optional<FileOutcome> compare_failure(const char* what, const fs::OsError& error) {
  return FileOutcome::failure(what, error, false);
}

bool same_size_and_time(const fs::Metadata& a, const fs::Metadata& b) {
  return a.size == b.size && a.modified == b.modified;
}

// Reads until `size` bytes or the end; the count, or the failure.
struct Compared {
  // False with an empty `outcome` means the contents differ or the source moved on, so a copy is
  // due. False with `outcome` set means the comparison did not finish and the caller must return
  // that outcome instead.
  bool identical = false;
  fs::FileTicks source_modified = 0;
  fs::FileTicks source_accessed = 0;
  std::optional<FileOutcome> outcome;  // failure or cancel
};

// Compares both open files block by block. The metadata taken at open is the baseline: it settles
// unequal sizes without reading, and at the end it shows whether the source stayed the same.
Compared compare_contents(const std::string& source, fs::File& from, fs::File& to, const std::atomic<bool>& cancel,
                          FileProgress& progress) {
  Compared result;
  const fs::Metadata* source_meta = &from.metadata_at_open();
  const fs::Metadata* target_meta = &to.metadata_at_open();
  result.source_modified = source_meta->modified;
  result.source_accessed = source_meta->accessed;
  if (source_meta->size != target_meta->size) return result;

  // The buffers follow the file size within fixed bounds, so small files stay cheap and a worker
  // holds at most twice kMaxCompareChunk. An empty file still gets the minimum.
  const size_t chunk = static_cast<size_t>(std::clamp(source_meta->size, kMinCompareChunk, kMaxCompareChunk));
  if (cancelled(cancel)) return {false, 0, 0, FileOutcome::cancelled()};
  std::unique_ptr<char[]> a(new char[chunk]);
  std::unique_ptr<char[]> b(new char[chunk]);
  uint64_t compared = 0;
  for (;;) {
    auto got_a = from.read_full(a.get(), chunk);
    if (!got_a.ok()) return {false, 0, 0, compare_failure("Cannot read source", got_a.error())};
    auto got_b = to.read_full(b.get(), chunk);
    if (!got_b.ok()) return {false, 0, 0, FileOutcome::target_failure("Cannot read target", got_b.error(), false)};
    // Both sides were asked for the same amount, so unequal counts mean that one file ended
    // earlier; testing them first also keeps memcmp within the bytes read.
    if (*got_a != *got_b || std::memcmp(a.get(), b.get(), *got_a) != 0) return result;
    if (*got_a == 0) break;
    compared += *got_a;
    progress.add(compared);
    if (cancelled(cancel)) return {false, 0, 0, FileOutcome::cancelled()};
  }

  // The source may have changed while it was read: then it is copied.
  auto after = from.metadata();
  if (!after.ok()) return {false, 0, 0, compare_failure("Cannot read source", after.error())};
  // The open handle shows a write into the same file, but not another file renamed over the path.
  // The look by path catches that second case, and both must match the baseline.
  auto by_path = fs::metadata(source);
  if (!by_path.ok()) return {false, 0, 0, compare_failure("Cannot read source", by_path.error())};
  result.identical = same_size_and_time(*after, *source_meta) && same_size_and_time(*by_path, *source_meta);
  return result;
}

constexpr const char* kJournalWhat = "Cannot write the run's journal";

// The rename of a finished copy when the run keeps: what is at the target
// is kept first (journalled as replaced), else the new file is journalled
// as created; the rename then never replaces anything.
std::optional<FileOutcome> place_keeping(const fs::Folder& folder, const std::string& temp, const std::string& name,
                                         std::string_view relative, RunState& state, const TargetCheck* target_check,
                                         uint64_t size, fs::FileTicks modified) {
  constexpr const char* kWhat = "Cannot replace target file";
  JournalRecord record;
  record.path = std::string(relative);
  record.size = size;
  record.modified = modified;
  auto there = folder.child_metadata(name);
  if (there.ok()) {
    // Run only when something occupies the name. A null check means that the caller has already
    // looked at the target or needs no look.
    if (target_check != nullptr) {
      if (auto refused = target_check->run()) return FileOutcome::failure(*refused);
    }
    if (there->is_folder()) return FileOutcome::failure(kWhat, fs::OsError::of(fs::OsError::Kind::kIsAFolder), false);
    record.kind = RecordKind::kFileReplaced;
    // The old size and times go into the record before the file is moved aside, as afterwards the
    // name no longer leads to it.
    record.old_size = there->size;
    record.old_modified = there->modified;
    record.old_accessed = there->accessed;
    auto kept = state.keeper->keep(folder, name, std::move(record));
    // Not found means the old file vanished after the look above: there is nothing left to keep,
    // and the rename can go ahead.
    if (!kept.ok() && !kept.error().is_not_found()) {
      return FileOutcome::target_failure("Cannot keep the replaced file", kept.error(), true, name);
    }
  } else if (there.error().is_not_found()) {
    record.kind = RecordKind::kFileCreated;
    // Journalled before the rename, so a new file never appears at the target without its record;
    // if the record cannot be written, nothing is placed.
    if (fs::Status written = state.keeper->record(record); !written.ok()) {
      return FileOutcome::target_failure(kJournalWhat, written.error(), true);
    }
  } else {
    return FileOutcome::target_failure(kWhat, there.error(), true, name);
  }
  // If another file has taken the name since it was looked at, this fails rather than overwrite
  // something that was not kept.
  fs::Status renamed = fs::rename_noreplace_at(folder, temp, name);
  if (!renamed.ok()) return FileOutcome::target_failure(kWhat, renamed.error(), true, name);
  return std::nullopt;
}

std::string not_opened_message(const OpenedFolder& parent, uint64_t size) {
  return parent.message(size >= kChunkedCopyThreshold ? "Cannot create temporary file" : "Copy failed");
}

}  // namespace

// `counted_` is a high-water mark capped at the planned size, so a file is never counted twice.
// With 100 planned, add(40) counts 40, a later add(30) counts nothing and add(120) counts the last
// 60. This lets a copy restart from zero after a comparison that already advanced the progress.
void FileProgress::add(uint64_t bytes_so_far) {
  uint64_t now = std::min(planned_, bytes_so_far);
  if (now > counted_) {
    state_.done_bytes.fetch_add(now - counted_, std::memory_order_relaxed);
    counted_ = now;
  }
}

// Tops the file up to its planned size, also when it failed or turned out shorter, so that the
// run's done bytes can still reach the total summed from the plan.
void FileProgress::finish() { add(planned_); }

// `may_be_disk_full` is the caller's word that a full disk is a possible meaning here. Without it
// the error stays an ordinary failure of one file; with it the outcome can stop the run.
FileOutcome FileOutcome::failure(const std::string& what, const fs::OsError& error, bool may_be_disk_full) {
  OutcomeKind kind = may_be_disk_full && error.is_disk_full() ? OutcomeKind::kDiskFull : OutcomeKind::kFailed;
  return {kind, 0, what + ": " + error.text()};
}

FileOutcome FileOutcome::target_failure(const std::string& what, const fs::OsError& error, bool may_be_disk_full,
                                        std::string_view name) {
  FileOutcome outcome = failure(what, error, may_be_disk_full);
  // Set after failure() has chosen a kind, so a lost device outranks a full disk.
  if (error.is_device_gone()) outcome.kind = OutcomeKind::kTargetGone;
  // Callers pass `name` where the name itself may be what the target refuses. Only the message is
  // replaced; the kind stays as chosen above.
  if (auto words = refused_name_words(name, error)) outcome.message = what + ": " + *words;
  return outcome;
}

std::optional<std::string> TargetCheck::run() const {
  // The final true takes in the target's own name; check_folders_above passes false to look only
  // at the folders above it.
  return check_folder_chain(state.folder_cache, plan.target_root, target_path, true);
}

// Fills the temporary file, then places it by one of two ways: place_keeping when the run has a
// keeper and `relative` is not empty, else a rename that may replace the old file. A null
// `target_check` means no look at the target is outstanding. On failure the temporary file is
// removed before returning.
FileOutcome copy_via_temp(const std::string& source, const fs::Folder& folder, const std::string& name, RunState& state,
                          FileProgress& progress, bool umask_rules, const TargetCheck* target_check,
                          std::string_view relative) {
  if (cancelled(state.cancel_flag)) {
    // A refused target is reported even in a cancelled run, since a cancelled outcome records
    // nothing.
    if (target_check != nullptr) {
      if (auto refused = target_check->run()) return FileOutcome::failure(*refused);
    }
    return FileOutcome::cancelled();
  }
  const std::string temp = copy_temp_name(name);
  FileOutcome outcome;
  fs::Metadata source_meta;
  {
    // The block closes the source before the target is touched; its metadata is copied out because
    // the times are needed after the rename.
    auto from = fs::File::open_read(source);
    if (from.ok()) {
      source_meta = from->metadata_at_open();
      outcome = fill_temp(*from, folder, temp, name, state, progress, umask_rules);
    } else {
      outcome = source_failure(source, from.error());
    }
  }
  // True once the guard's look at the target has been made or is not needed. While it is still
  // false, a failure below runs that look, and a refusal replaces the first error.
  bool checked = target_check == nullptr;
  const bool keeping = state.keeper != nullptr && !relative.empty();
  if (outcome.kind == OutcomeKind::kSuccess && keeping) {
    // place_keeping runs the guard itself when it finds something at the name, so the failure path
    // need not repeat it.
    checked = true;
    if (auto failed = place_keeping(folder, temp, name, relative, state, target_check, outcome.bytes_written,
                                    source_meta.modified)) {
      outcome = *failed;
    } else if (auto late = keep_modified_time(folder, name, source_meta.accessed, source_meta.modified, false)) {
      outcome = *late;
    }
  } else if (outcome.kind == OutcomeKind::kSuccess) {
    fs::Status renamed;
    if (!checked) {
      // Nothing at the target's name (the usual case): nothing to check.
      renamed = fs::rename_noreplace_at(folder, temp, name);
      // The name is taken after all, so the postponed check is due now, before a rename that would
      // replace what is there.
      if (!renamed.ok() && renamed.error().already_exists()) {
        checked = true;
        if (auto refused = target_check->run()) {
          outcome = FileOutcome::failure(*refused);
        } else {
          renamed = fs::rename_at(folder, temp, name);
        }
      }
    } else {
      renamed = fs::rename_at(folder, temp, name);
    }
    // Skipped after a refusal: `renamed` still holds the failed rename then, and replace_target
    // would take it as a reason to remove the refused target.
    if (outcome.kind == OutcomeKind::kSuccess) {
      if (auto failed = replace_target(folder, temp, name, renamed)) outcome = *failed;
    }
    if (outcome.kind == OutcomeKind::kSuccess) {
      const uint64_t written = outcome.bytes_written;
      // The times were already set on the temporary file, so this normally only reads them back,
      // and sets them again if the drive shows something else.
      if (auto failed = keep_modified_time(folder, name, source_meta.accessed, source_meta.modified, false)) {
        outcome = *failed;
      } else {
        outcome = FileOutcome::success(written);
      }
    }
  }
  if (outcome.kind != OutcomeKind::kSuccess) {
    // Also reached when the time check after the rename failed. The temporary name is free by
    // then, so nothing is removed and the new file stays in place.
    remove_temp(folder, temp);
    // A link at the target outranks whatever else went wrong, as when it
    // is looked at first.
    if (!checked) {
      if (auto refused = target_check->run()) outcome = FileOutcome::failure(*refused);
    }
  }
  return outcome;
}

// Leaves a target with equal content in place and only brings its times in line; otherwise it sets
// `changed` and copies. `changed` decides which counter process_transfer raises.
FileOutcome verify_and_copy(const std::string& source, const fs::Folder& folder, const std::string& name,
                            RunState& state, FileProgress& progress, bool& changed, bool umask_rules,
                            const TargetCheck* target_check, std::string_view relative) {
  changed = false;
  auto target_meta = folder.child_metadata(name);
  // A missing target counts as plain, and so does a folder, which is refused just below with its
  // own message. Only a link or an unreadable entry makes the guard walk the chain.
  const bool plain = target_meta.ok() ? !target_meta->is_link() : target_meta.error().is_not_found();
  if (target_check != nullptr && !plain) {
    if (auto refused = target_check->run()) return FileOutcome::failure(*refused);
  }
  if (target_meta.ok() && (target_meta->is_folder() || target_meta->is_link())) {
    return FileOutcome::failure("The target is no longer a regular file");
  }
  Compared compared;
  {
    auto from = fs::File::open_read(source);
    if (!from.ok()) return FileOutcome::failure("Cannot open source", from.error(), false);
    auto to = fs::File::open_read_at(folder, name);
    if (!to.ok() && !to.error().is_not_found()) {
      return FileOutcome::target_failure("Cannot open target", to.error(), false);
    }
    // A target that is missing leaves `compared` at its defaults, which is not identical, so it
    // falls through to the copy.
    if (to.ok()) {
      compared = compare_contents(source, *from, *to, state.cancel_flag, progress);
      if (compared.outcome) return *compared.outcome;
    }
  }
  if (compared.identical) {
    // Only a real change of time is journalled, and before it is made, so the old times are on
    // record when they are overwritten.
    if (state.keeper != nullptr && !relative.empty() && target_meta.ok() &&
        target_meta->modified != compared.source_modified) {
      JournalRecord record;
      record.kind = RecordKind::kTimesSet;
      record.path = std::string(relative);
      record.size = target_meta->size;
      record.modified = compared.source_modified;
      record.old_size = target_meta->size;
      record.old_modified = target_meta->modified;
      record.old_accessed = target_meta->accessed;
      if (fs::Status written = state.keeper->record(record); !written.ok()) {
        return FileOutcome::target_failure(kJournalWhat, written.error(), true);
      }
    }
    if (auto failed = keep_modified_time(folder, name, compared.source_accessed, compared.source_modified, true)) {
      return *failed;
    }
    // Zero because no content was written; the file still counts as done.
    return FileOutcome::success(0);
  }
  changed = true;
  // The null check tells copy_via_temp that the target was already looked at, so a run that does
  // not keep may replace it directly.
  return copy_via_temp(source, folder, name, state, progress, umask_rules, nullptr, relative);
}

// Tries again once, after making a read-only file writable. When that repair is not possible, the
// first error is returned because it names the actual cause.
fs::Status set_modified_time(const fs::Folder& folder, const std::string& name, fs::FileTicks accessed,
                             fs::FileTicks modified) {
  fs::Status first = fs::set_times_at(folder, name, accessed, modified);
  if (first.ok()) return first;
  auto meta = folder.child_metadata(name);
  if (!meta.ok()) return first;
  if (meta->read_only && !fs::make_writable_at(folder, name).ok()) return first;
  return fs::set_times_at(folder, name, accessed, modified);
}

std::optional<FileOutcome> keep_modified_time(const fs::Folder& folder, const std::string& name, fs::FileTicks accessed,
                                              fs::FileTicks modified, bool set_first) {
  constexpr const char* kWhat = "Cannot set modification time";
  // Equal as the scan will judge them: a drive keeps times in its own
  // steps (two seconds on FAT).
  auto kept = [&](fs::FileTicks now) { return scan::times_match(now, modified); };
  // With `set_first` false the first round only reads, and a mismatch leads to one set and a
  // second look. With it true, the times are set up to twice. Success always rests on a time read
  // back, not on the set call's own answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (set_first || attempt > 0) {
      fs::Status set = set_modified_time(folder, name, accessed, modified);
      if (!set.ok()) return FileOutcome::target_failure(kWhat, set.error(), false);
    }
    auto meta = folder.child_metadata_fresh(name);
    if (!meta.ok()) return FileOutcome::target_failure(kWhat, meta.error(), false);
    if (kept(meta->modified)) return std::nullopt;
  }
  return FileOutcome::failure(std::string(kWhat) + ": the target drive does not keep the time it is given");
}

// Tells whether the umask alone shapes the mode of new files in this folder; a default ACL there
// overrides it, and fill_temp must then set the mode itself. The folder is asked once per worker
// and the answer reused, without a lock because the map belongs to one thread.
bool TransferWorker::umask_rules(std::string_view relative_folder, const fs::Folder& folder) {
  auto [it, added] = umask_rules_.try_emplace(std::string(relative_folder), false);
  if (added) it->second = !folder.has_default_acl();
  return it->second;
}

namespace {

// The guard's checks of the folders above the target. Once the parent is
// in the cache every folder above it is too (the chain is cached from the
// root down), so one look replaces the walk.
std::optional<std::string> check_folders_above(const scan::StoredPlan& plan, RunState& state,
                                               std::string_view target_path) {
  if (state.folder_cache.contains(join_relative(plan.target_root, parent_of(target_path)))) return std::nullopt;
  return check_folder_chain(state.folder_cache, plan.target_root, target_path, false);
}

FileOutcome transfer_in_scope(const scan::StoredPlan& plan, RunState& state, const scan::Transfer& transfer,
                              TransferWorker& worker, FileProgress& progress, bool& changed) {
  if (auto refused = check_folders_above(plan, state, transfer.target_path)) return FileOutcome::failure(*refused);
  // A copy expects nothing at the target: the look at the target itself
  // waits until the rename finds something there; a verify looks anyway
  // and asks the guard only when that look finds no plain entry.
  const TargetCheck target_check{plan, state, transfer.target_path};
  const bool deferred = transfer.action != scan::PlanAction::kUpdate;
  if (!deferred) {
    if (auto refused = target_check.run()) return FileOutcome::failure(*refused);
  }
  const std::string source = join_relative(plan.source_root, transfer.source_path);
  const std::string_view parent_path = parent_of(transfer.target_path);
  // Creates missing parents too, so a transfer does not depend on its folder having been made
  // earlier in the run.
  OpenedFolder parent = open_target_folder(state, parent_path, /*create=*/true);
  const std::string name(name_of(transfer.target_path));
  if (!parent.ok()) {
    if (deferred) {
      // The copy will never reach its postponed check, so it is made here; a refusal explains more
      // than a folder that would not open.
      if (auto refused = target_check.run()) return FileOutcome::failure(*refused);
    }
    const fs::OsError* error = parent.os_error();
    OutcomeKind kind = OutcomeKind::kFailed;
    if (error != nullptr && error->is_disk_full()) kind = OutcomeKind::kDiskFull;
    // Tested last so that a lost device wins over a full disk. Both tests allow for a null error,
    // as the guard can refuse a folder without any OS error.
    if (error != nullptr && error->is_device_gone()) kind = OutcomeKind::kTargetGone;
    return {kind, 0, not_opened_message(parent, transfer.size)};
  }
  const bool umask_rules = worker.umask_rules(parent_path, parent.folder());
  if (transfer.action == scan::PlanAction::kVerify) {
    return verify_and_copy(source, parent.folder(), name, state, progress, changed, umask_rules, &target_check,
                           transfer.target_path);
  }
  // An update was checked at the top, so it passes null and its rename may replace at once; a copy
  // hands its check on.
  return copy_via_temp(source, parent.folder(), name, state, progress, umask_rules, deferred ? &target_check : nullptr,
                       transfer.target_path);
}

}  // namespace

void process_transfer(const scan::StoredPlan& plan, RunState& state, const scan::Transfer& transfer) {
  // A fresh worker means that the folder answers are remembered for this one transfer only.
  TransferWorker worker;
  process_transfer(plan, state, transfer, worker);
}

void process_transfer(const scan::StoredPlan& plan, RunState& state, const scan::Transfer& transfer,
                      TransferWorker& worker) {
  state.set_current_file(transfer.source_path);
  FileProgress progress(state, transfer.size);

  FileOutcome outcome;
  bool changed = false;
  // Tested before any file is opened, so a path outside the scope touches neither source nor
  // target.
  if (!path_in_scope(plan, transfer.target_path)) {
    outcome = FileOutcome::failure("Path is outside the sync scope");
  } else {
    outcome = transfer_in_scope(plan, state, transfer, worker, progress, changed);
  }

  switch (outcome.kind) {
    case OutcomeKind::kCancelled:
      return;  // nothing recorded; done_bytes keeps what was already counted
    case OutcomeKind::kSuccess: {
      // Needed even on success: a comparison that stopped at the first difference or a source that
      // shrank leaves the count short of the plan.
      progress.finish();
      state.done_files.fetch_add(1, std::memory_order_relaxed);
      std::atomic<uint64_t>* counter = &state.copied;
      if (transfer.action == scan::PlanAction::kUpdate) counter = &state.updated;
      if (transfer.action == scan::PlanAction::kVerify) {
        counter = changed ? &state.verified_changed : &state.verified_identical;
      }
      counter->fetch_add(1, std::memory_order_relaxed);
      state.bytes_written.fetch_add(outcome.bytes_written, std::memory_order_relaxed);
      return;
    }
    case OutcomeKind::kFailed:
    case OutcomeKind::kTargetGone:
    case OutcomeKind::kDiskFull:
      progress.finish();
      state.done_files.fetch_add(1, std::memory_order_relaxed);
      // Recorded under the source path. An ordinary failure ends here and the other transfers go
      // on.
      state.record_error(transfer.source_path, outcome.message);
      if (outcome.kind == OutcomeKind::kDiskFull) {
        state.set_stop_reason(kStopDiskFull);
      } else if (outcome.kind == OutcomeKind::kTargetGone || !fs::metadata_fresh(plan.target_root).ok()) {
        // Asked of the drive itself: the kernel may still answer for a
        // drive that is gone from what it remembers.
        state.set_stop_reason(kStopTargetGone);
      }
      return;
  }
}

}  // namespace vellamir::sync
