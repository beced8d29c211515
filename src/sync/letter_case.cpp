/*
 * Changes the spelling of one target entry in two renames, from the current name to a temporary
 * one and then to the wanted one. fix_letter_case skips an entry below a failed fix, otherwise
 * hands it to rename_through_temp and turns the returned message into a recorded error and a key
 * in the failed set. Fixes must come parents first, since an entry is looked up in its parent's
 * wanted spelling.
 */
#include "sync/letter_case.h"

#include <optional>

#include "fsutil/file_ops.h"
#include "sync/file_transfer.h"
#include "sync/keeper.h"
#include "sync/path_guards.h"
#include "sync/target_access.h"
#include "sync/temp_names.h"

namespace vellamir::sync {

namespace {

constexpr const char* kCannotFix = "Cannot fix the letter case";

// A fix below a folder whose own fix failed or was skipped would work on a
// path that does not exist in the wanted spelling.
bool below_failed(const FailedRenameSet& failed, const std::string& key) {
  // Tests each ancestor but not the key itself: for "assets/textures/foo.png" it looks up "assets"
  // and then "assets/textures".
  for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
    if (failed.count(key.substr(0, slash)) != 0) return true;
  }
  return false;
}

// The two renames; nothing, or the message.
std::optional<std::string> rename_through_temp(const scan::StoredPlan& plan, RunState& state,
                                               const scan::CaseFix& fix) {
  if (!path_in_scope(plan, fix.wanted_path) || !path_in_scope(plan, fix.current_path)) {
    return "Refusing to rename a path outside the sync scope";
  }
  if (auto refused = check_folder_chain(state.folder_cache, plan.target_root, fix.wanted_path, false)) {
    return refused;
  }
  const std::string wanted(name_of(fix.wanted_path));
  if (wanted.empty()) return "Invalid path";
  // Only the last part of the current path is used. The parent is opened in its wanted spelling,
  // which earlier fixes have already put in place.
  const std::string current(name_of(fix.current_path));
  const std::string temp = case_temp_name(current);

  OpenedFolder parent = open_target_folder(state, parent_of(fix.wanted_path), /*create=*/false);
  if (!parent.ok()) {
    if (const fs::OsError* error = parent.os_error()) state.stop_if_target_gone(*error);
    return parent.message(kCannotFix);
  }
  // What the entry is before the renames: some drivers reset a file's
  // time when they rename it, and one (FAT through fusefat) empties a
  // folder it renames.
  auto before = parent.folder().child_metadata(current);
  // Stays 0 for a file or when the metadata cannot be read, so the comparison after the renames
  // then finds no loss.
  const size_t entries_before = before.ok() && before->is_folder() ? entry_count(parent.folder(), current) : 0;
  if (state.keeper != nullptr) {
    JournalRecord record;
    record.kind = RecordKind::kCaseRenamed;
    record.path = fix.current_path;
    record.to = fix.wanted_path;
    record.temp = temp;
    // Written before the first rename, with the temporary name, so an entry left between the two
    // renames can be traced. If the write fails, nothing has been renamed yet.
    if (fs::Status written = state.keeper->record(record); !written.ok()) {
      return std::string(kCannotFix) + ": " + written.error().text();
    }
  }
  fs::Status first = fs::rename_noreplace_at(parent.folder(), current, temp);
  if (!first.ok()) {
    state.stop_if_target_gone(first.error());
    return std::string(kCannotFix) + ": " + first.error().text();
  }
  fs::Status second = fs::rename_noreplace_at(parent.folder(), temp, wanted);
  // The entry goes back to its old name, without replacing anything. The outcome of that is
  // ignored: the message tells why the wanted name failed.
  if (!second.ok()) {
    (void)fs::rename_noreplace_at(parent.folder(), temp, current);
    state.stop_if_target_gone(second.error());
    if (auto words = refused_name_words(wanted, second.error())) return std::string(kCannotFix) + ": " + *words;
    return std::string(kCannotFix) + ": " + second.error().text();
  }
  if (!before.ok()) return std::nullopt;
  if (before->is_file()) {
    // The rename stands even if setting the time back fails, but the message makes the caller
    // count the fix as failed.
    auto kept = keep_modified_time(parent.folder(), wanted, before->accessed, before->modified, false);
    if (kept) return kept->message;
  } else if (entry_count(parent.folder(), wanted) < entries_before) {
    // A folder that held 3 entries and now holds 0 ends here; its key then blocks the fixes below
    // it, whose entries may be gone.
    return std::string(kCannotFix) +
           ": the target drive lost what the folder held when it renamed it; the next sync copies it again";
  }
  return std::nullopt;
}

}  // namespace

void fix_letter_case(const scan::StoredPlan& plan, RunState& state, FailedRenameSet& failed, const scan::CaseFix& fix) {
  std::string key = fold_key(fix.wanted_path, plan.fold_case);
  if (below_failed(failed, key)) {
    failed.insert(std::move(key));
    // done_files counts entries dealt with, not successes, so skipped and failed updates move it
    // too.
    if (fix.counts_as_update) state.done_files.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  state.set_current_file(fix.wanted_path);
  if (auto message = rename_through_temp(plan, state, fix)) {
    state.record_error(fix.wanted_path, *message);
    failed.insert(std::move(key));
    if (fix.counts_as_update) state.done_files.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (fix.counts_as_update) {
    state.updated.fetch_add(1, std::memory_order_relaxed);
    state.done_files.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace vellamir::sync
