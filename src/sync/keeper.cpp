/*
 * Sets up a run folder with its journal and moves entries into it instead of letting them be lost.
 * start must succeed first, as it opens the folders and writes the run header; keep then journals
 * each change before moving the entry, and finish writes the end record and closes the journal.
 * discard instead closes the journal and removes the run folder.
 */
#include "sync/keeper.h"

#include "fsutil/file_ops.h"
#include "sync/deletion.h"
#include "sync/file_transfer.h"
#include "sync/kept_runs.h"
#include "sync/target_access.h"

namespace vellamir::sync {

Keeper::Started Keeper::start(const fs::Folder& target, const std::string& target_root, const std::string& run_kind,
                              const std::string& undoes, std::chrono::system_clock::time_point now) {
  constexpr const char* kCannot = "Cannot keep what this run replaces or deletes: ";
  Started started;
  RunsFolder runs = open_runs_folder(target, target_root, /*create=*/true);
  if (!runs.message.empty()) {
    started.message = runs.message;
    return started;
  }
  std::unique_ptr<Keeper> keeper(new Keeper());
  keeper->runs_folder_ = std::move(runs.folder);
  // Ids carry a random part; a second try covers the unlikely clash.
  fs::Status made;
  for (int attempt = 0; attempt < 3; ++attempt) {
    keeper->run_id_ = new_run_id(now);
    made = keeper->runs_folder_.make_folder(keeper->run_id_);
    // Only a name clash is worth another id; any other error ends the loop at once and is reported
    // below.
    if (made.ok() || !made.error().already_exists()) break;
  }
  if (!made.ok()) {
    started.message = kCannot + made.error().text();
    return started;
  }
  auto run = keeper->runs_folder_.open_beneath(keeper->run_id_);
  if (!run.ok()) {
    started.message = kCannot + run.error().text();
    return started;
  }
  keeper->run_folder_ = std::move(run.value());
  auto journal = JournalWriter::create(keeper->run_folder_);
  if (!journal.ok()) {
    started.message = kCannot + journal.error().text();
    return started;
  }
  keeper->journal_ = std::move(journal.value());
  JournalRecord header;
  header.kind = RecordKind::kRun;
  header.version = kJournalVersion;
  header.run_id = keeper->run_id_;
  header.run_kind = run_kind;
  header.undoes = undoes;
  // Taken from the id rather than from `now`, so the header and the folder name agree on the time.
  header.started_ms = run_id_time_ms(keeper->run_id_);
  if (fs::Status written = keeper->record(header); !written.ok()) {
    started.message = kCannot + written.error().text();
    return started;
  }
  started.keeper = std::move(keeper);
  return started;
}

std::string Keeper::kept_location(std::string_view relative) {
  return std::string(kKeptFilesFolderName) + "/" + std::string(relative);
}

fs::Status Keeper::record(const JournalRecord& record) {
  // Counted before the append, so a change whose record could not be written is included. The run
  // and end records are not changes.
  if (record.kind != RecordKind::kRun && record.kind != RecordKind::kEnd) changes_.fetch_add(1);
  return journal_->append(record);
}

fs::Status Keeper::discard() {
  (void)journal_->close();
  return fs::remove_tree_at(runs_folder_, run_id_);
}

fs::Result<std::string> Keeper::keep(const fs::Folder& parent, const std::string& name, JournalRecord record) {
  // One path is kept once per run, except in an undo that meets it twice:
  // the later one takes a numbered name beside it.
  for (int n = 0;; ++n) {
    // For path "a/b" the candidates end in "a/b", "a/b~1", "a/b~2" and so on. From n = 100 the
    // name is used without looking, which bounds the loop.
    record.kept = kept_location(record.path) + (n == 0 ? std::string() : "~" + std::to_string(n));
    auto kept_parent = open_folder_chain(run_folder_, parent_of(record.kept), /*create=*/true);
    if (!kept_parent.ok()) return kept_parent.error().error;
    const std::string kept_name(name_of(record.kept));
    if (n < 100 && kept_parent->child_metadata(kept_name).ok()) continue;
    // The record goes first: if it cannot be written, nothing is moved. If the move then fails,
    // the journal already names a change that did not fully happen. The `this->` is needed because
    // the parameter hides the method.
    if (fs::Status written = this->record(record); !written.ok()) return written.error();
    fs::Status moved = move_entry(parent, name, *kept_parent, kept_name);
    if (!moved.ok()) return moved.error();
    return record.kept;
  }
}

fs::Result<fs::Folder> Keeper::open_kept_parent(std::string_view kept) const {
  return run_folder_.open_beneath(parent_of(kept));
}

fs::Status Keeper::finish() {
  JournalRecord end;
  end.kind = RecordKind::kEnd;
  // The journal is closed even when the end record fails, and the write error is then the one
  // returned.
  fs::Status written = record(end);
  fs::Status closed = journal_->close();
  return written.ok() ? closed : written;
}

fs::Status move_entry(const fs::Folder& from_folder, const std::string& from, const fs::Folder& to_folder,
                      const std::string& to) {
  // Read before the rename, because the times put back afterwards come from here. Entries that are
  // neither files nor folders are renamed without that step.
  auto meta = from_folder.child_metadata(from);
  if (!meta.ok()) return meta.error();
  if (!meta->is_folder()) {
    fs::Status moved = fs::rename_noreplace_between(from_folder, from, to_folder, to);
    if (!moved.ok() || !meta->is_file()) return moved;
    // The content is safe whether or not the drive keeps the time.
    (void)keep_modified_time(to_folder, to, meta->accessed, meta->modified, false);
    return {};
  }
  auto source = from_folder.open_beneath(from);
  if (!source.ok()) return source.error();
  std::vector<fs::FolderEntry> entries;
  // A folder is rebuilt at the destination and its entries moved one by one, recursively. The
  // listing is complete before the first move, so moving entries cannot disturb it. The first
  // error stops the work, leaving entries divided between both folders.
  if (fs::Status listed = source->list(entries); !listed.ok()) return listed;
  fs::Status made = to_folder.make_folder(to);
  if (!made.ok()) return made;
  auto target = to_folder.open_beneath(to);
  if (!target.ok()) return target.error();
  for (const fs::FolderEntry& entry : entries) {
    if (fs::Status moved = move_entry(*source, entry.name, *target, entry.name); !moved.ok()) return moved;
  }
  // Last, once the listed entries have been moved out.
  return remove_folder_retrying(from_folder, from);
}

}  // namespace vellamir::sync
