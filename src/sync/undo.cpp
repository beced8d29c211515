/*
 * Undoes one kept run by walking its journal from the last record to the first and reversing each
 * change in the target. choose_run() opens the folders, picks the run and reads its journal; an
 * Undoer then turns each record into a step. preview_undo() gives it no Keeper, so it only looks
 * and tracks in vacated_ what would have moved, while execute_undo() starts a run of its own whose
 * Keeper journals the steps and stores what is moved aside. The backward order is essential: files
 * leave a folder before the folder is removed, and a removed folder is remade before its contents
 * return.
 */
#include "sync/undo.h"

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_set>

#include "fsutil/file_ops.h"
#include "scan/comparison.h"
#include "sync/deletion.h"
#include "sync/file_transfer.h"
#include "sync/keeper.h"
#include "sync/kept_runs.h"
#include "sync/moves.h"
#include "sync/path_guards.h"
#include "sync/target_access.h"
#include "sync/temp_names.h"

namespace vellamir::sync {

namespace {

// The file at the path is the one the record says the run left there.
bool as_left(const fs::Metadata& meta, const JournalRecord& record) {
  // Size and modified time decide; the contents are not read. A folder at the path never passes,
  // so it counts as a change made after the run.
  return meta.is_file() && meta.size == record.size && scan::times_match(meta.modified, record.modified);
}

// What an undo needs to start. A message that is not empty means the choice failed, and the other
// fields must not be relied on then.
struct Chosen {
  std::string message;
  fs::Folder target;
  fs::Folder runs;
  KeptRun run;
  fs::Folder run_folder;
  JournalContents journal;
};

Chosen choose_run(const UndoRequest& request) {
  Chosen chosen;
  auto target = fs::Folder::open_nofollow(request.target_root);
  if (!target.ok()) {
    chosen.message = target.error().is_not_found()
                         ? "The target folder \"" + request.target_root + "\" does not exist."
                         : "Cannot open the target folder \"" + request.target_root + "\": " + target.error().text();
    return chosen;
  }
  chosen.target = std::move(target.value());
  RunsFolder runs = open_runs_folder(chosen.target, request.target_root, false);
  if (!runs.message.empty()) {
    chosen.message = runs.message;
    return chosen;
  }
  std::vector<KeptRun> list;
  // With no runs folder the list stays empty, so a named run is reported as unknown and an unnamed
  // request as having nothing to undo.
  if (!runs.missing) list = list_runs(runs.folder);
  // Points into `list`, which must stay unchanged until the run is copied out below.
  const KeptRun* run = nullptr;
  if (!request.run_id.empty()) {
    for (const KeptRun& candidate : list) {
      if (candidate.id == request.run_id) run = &candidate;
    }
    if (run == nullptr) {
      chosen.message = "There is no kept run \"" + request.run_id + "\" in \"" + request.target_root + "\".";
      return chosen;
    }
  } else {
    KeptRunList whole{list, {}};
    const KeptRun* found = default_undo_run(whole);
    if (found == nullptr) {
      chosen.message = "Nothing to undo: \"" + request.target_root + "\" keeps no run that is not undone.";
      return chosen;
    }
    // The run found belongs to `whole`, which ends with this block, so it is matched by id to the
    // entry in `list` that outlives it.
    for (const KeptRun& candidate : list) {
      if (candidate.id == found->id) run = &candidate;
    }
  }
  chosen.run = *run;
  if (!chosen.run.problem.empty()) {
    chosen.message = "Cannot undo the run " + chosen.run.id + ": " + chosen.run.problem;
    return chosen;
  }
  // The whole run is refused, because Undoer::take() passes over unknown records without a word
  // and the target would end up half undone.
  if (!chosen.run.unknown_kinds.empty()) {
    std::string kinds;
    for (const std::string& kind : chosen.run.unknown_kinds) kinds += (kinds.empty() ? "" : ", ") + kind;
    chosen.message = "Cannot undo the run " + chosen.run.id + ": its journal records changes of a kind this version " +
                     "does not know (" + kinds + "); a newer version of Vellamir can undo it.";
    return chosen;
  }
  auto folder = runs.folder.open_beneath(chosen.run.id);
  if (!folder.ok()) {
    chosen.message = "Cannot open the run " + chosen.run.id + ": " + folder.error().text();
    return chosen;
  }
  // Damaged lines do not stop the undo; they travel with the journal and are handed to the caller
  // beside the steps.
  auto journal = read_journal(*folder);
  if (!journal.ok()) {
    chosen.message = "Cannot read the journal of the run " + chosen.run.id + ": " + journal.error().text();
    return chosen;
  }
  // Moved only now, since opening the run's folder above still needed it.
  chosen.runs = std::move(runs.folder);
  chosen.run_folder = std::move(folder.value());
  chosen.journal = std::move(journal.value());
  return chosen;
}

// Works through a run's journal backwards; with `apply` it changes the
// target (through `keeper`, the undo's own run), else it only looks.
class Undoer {
 public:
  // Keeps references to `chosen` and `target_root`, which must outlive this object. A null
  // `keeper` makes every step a look.
  Undoer(const Chosen& chosen, Keeper* keeper, const std::string& target_root)
      : chosen_(chosen), keeper_(keeper), target_root_(target_root) {}

  std::vector<UndoEntry> entries;
  // Paths where something changed since the run was put in the undo's run folder. The run's own
  // unchanged files are moved there too but are not listed.
  std::vector<std::string> moved_aside;
  std::vector<SyncError> errors;

  // Reverses one record. Records must come newest first, as each step expects the target to be in
  // the state that the later ones leave behind.
  void take(const JournalRecord& record) {
    switch (record.kind) {
      case RecordKind::kFileCreated:
        remove_created(record);
        return;
      // These three share a step because in each the original went into the run's folder and has
      // to come back from there.
      case RecordKind::kFileReplaced:
      case RecordKind::kFileDeleted:
      case RecordKind::kFolderDeleted:
        restore_kept(record);
        return;
      // restore_kept() writes this kind, so it is met when the run being undone is itself an undo.
      case RecordKind::kFolderRestored:
        remove_restored_folder(record);
        return;
      case RecordKind::kFolderCreated:
        remove_folder(record);
        return;
      case RecordKind::kFolderRemoved:
        remake_folder(record);
        return;
      case RecordKind::kCaseRenamed:
        rename_back(record);
        return;
      case RecordKind::kTimesSet:
        set_times_back(record);
        return;
      case RecordKind::kFileMoved:
      case RecordKind::kFolderMoved:
        move_back(record);
        return;
      case RecordKind::kRun:
      case RecordKind::kEnd:
      case RecordKind::kUnknown:
        return;
    }
  }

 private:
  bool applying() const { return keeper_ != nullptr; }

  void fail(const std::string& path, const std::string& what, const fs::OsError& error) {
    errors.push_back({path, what + ": " + error.text()});
  }

  // The folder holding `path`, or nothing when it is missing (and not
  // made) or cannot be opened (then the error is recorded).
  std::optional<fs::Folder> parent_of_path(const std::string& path, bool create) {
    // The hook uses keeper_, which is null in a look. It is never called then, because creation is
    // asked for only while applying.
    auto journal = [this](std::string_view made) {
      JournalRecord record;
      record.kind = RecordKind::kFolderCreated;
      record.path = std::string(made);
      return keeper_->record(record);
    };
    auto opened = open_folder_chain(chosen_.target, sync::parent_of(path), create && applying(), journal);
    if (opened.ok()) return std::move(opened.value());
    const ChainFailure& failure = opened.error();
    // A folder that is merely missing adds no error: for a removal there is nothing left to undo,
    // and in a look a restore still lists its step, since the real undo would make the folder.
    if (failure.making) {
      fail(path, "Cannot create folder", failure.error);
    } else if (!failure.error.is_not_found()) {
      refuse(path, failure.error);
    }
    return std::nullopt;
  }

  void refuse(const std::string& path, const fs::OsError& error) {
    if (error.is_link()) {
      errors.push_back({path, link_refusal_message(join_relative(target_root_, path))});
    } else {
      fail(path, "Cannot open the folder", error);
    }
  }

  // Moves what is at `path` into the undo's run folder.
  bool move_aside(const fs::Folder& parent, const std::string& path, const fs::Metadata& meta) {
    // Recorded as a deletion with the entry's present size and times, so that undoing this undo
    // brings it back through restore_kept().
    JournalRecord record;
    record.kind = meta.is_folder() ? RecordKind::kFolderDeleted : RecordKind::kFileDeleted;
    record.path = path;
    record.old_size = meta.size;
    record.old_modified = meta.modified;
    record.old_accessed = meta.accessed;
    // On false the entry may still be at its path, so callers stop there instead of moving
    // something else to it.
    auto kept = keeper_->keep(parent, std::string(name_of(path)), std::move(record));
    if (!kept.ok()) {
      fail(path, "Cannot move aside", kept.error());
      return false;
    }
    return true;
  }

  // A copy cut off before its rename leaves its temporary file: the run's
  // own, removed as the next sync would.
  void remove_leftover_temp(const fs::Folder& parent, const std::string& path) {
    // The temporary name depends only on the file's name, so it can be worked out again: "a.png"
    // gives "a.png.vellamir-tmp". A look leaves the file alone, and a failed removal does not stop
    // the undo.
    const std::string temp = copy_temp_name(name_of(path));
    auto meta = parent.child_metadata(temp);
    if (applying() && meta.ok() && meta->is_file()) (void)remove_file_retrying(parent, temp);
  }

  // With `changed` set while applying, the path is also listed as moved aside, so the move must
  // have succeeded before this call.
  void note(UndoStep step, const std::string& path, bool changed) {
    entries.push_back({step, path, changed});
    if (changed && applying()) moved_aside.push_back(path);
  }

  // Takes away a file the run put there. It is moved into the undo's run, not deleted, so it can
  // be brought back. A missing file leaves nothing to do, which lets an undo that was cut short be
  // run again.
  void remove_created(const JournalRecord& record) {
    auto parent = parent_of_path(record.path, false);
    if (!parent) return;
    // Comes before the look at the file itself, because a copy cut off early leaves only its
    // temporary file and the return for a missing file would skip it.
    remove_leftover_temp(*parent, record.path);
    auto meta = parent->child_metadata(std::string(name_of(record.path)));
    if (!meta.ok()) {
      if (!meta.error().is_not_found()) fail(record.path, "Cannot read", meta.error());
      return;
    }
    // In a look the file is still on disk although a step already listed takes it away; without
    // this check it would be listed twice.
    if (vacated_.count(record.path) != 0) return;
    const bool changed = !as_left(*meta, record);
    if (applying() && !move_aside(*parent, record.path, *meta)) return;
    if (!applying()) vacated_.insert(record.path);
    note(UndoStep::kRemoveFile, record.path, changed);
  }

  // Puts an original back from the run's folder. The cases at the path are tried in order: already
  // vacated in a look, a folder to merge into, something to move aside, or a free place.
  void restore_kept(const JournalRecord& record) {
    const bool folder = record.kind == RecordKind::kFolderDeleted;
    auto kept_parent = chosen_.run_folder.open_beneath(sync::parent_of(record.kept));
    const std::string kept_name(name_of(record.kept));
    // Left empty when the kept entry is missing or cannot be read; both are handled as if nothing
    // was kept.
    std::optional<fs::Metadata> kept;
    if (kept_parent.ok()) {
      auto meta = kept_parent->child_metadata(kept_name);
      if (meta.ok()) kept = *meta;
    }
    if (!kept) {
      // The run was cut off before it kept this, or an undo cut short
      // already moved it back: what is at the path is the original then,
      // unless the run's new file got there.
      if (record.kind == RecordKind::kFileReplaced && !is_original_there(record)) remove_created(record);
      return;
    }
    auto parent = parent_of_path(record.path, true);
    if (!parent) {
      // The real undo would make the missing folder and then restore into it, so the look lists
      // the step all the same.
      if (!applying()) note(folder ? UndoStep::kRestoreFolder : UndoStep::kRestoreFile, record.path, false);
      return;
    }
    if (record.kind == RecordKind::kFileReplaced) remove_leftover_temp(*parent, record.path);
    const std::string name(name_of(record.path));
    auto there = parent->child_metadata(name);
    // Stays false for a vacated path and for a merge. After a deletion the run left nothing at the
    // path, so whatever is found there was added later and counts as changed.
    bool changed = false;
    const bool merge = folder && there.ok() && there->is_folder() && vacated_.count(record.path) == 0;
    if (there.ok() && vacated_.count(record.path) != 0) {
      // A look only: an earlier step moves it aside.
    } else if (merge) {
      // A run cut off while it kept the folder left part of it here: the
      // kept part goes back into it.
    } else if (there.ok()) {
      // The run's own new file goes aside quietly; anything else is listed.
      changed = !(record.kind == RecordKind::kFileReplaced && as_left(*there, record));
      // Has to come before the restore, which needs the path free.
      if (applying() && !move_aside(*parent, record.path, *there)) return;
    } else if (!there.error().is_not_found()) {
      fail(record.path, "Cannot read", there.error());
      return;
    }
    if (applying()) {
      // Journaled before the move, so an undo cut off in between still has a record of it. The old
      // size and time go in as the new ones, which lets a later undo recognise the restored file
      // with as_left().
      JournalRecord done;
      done.kind = folder ? RecordKind::kFolderRestored : RecordKind::kFileCreated;
      done.path = record.path;
      done.size = record.old_size;
      done.modified = record.old_modified;
      if (fs::Status written = keeper_->record(done); !written.ok()) {
        fail(record.path, "Cannot write the run's journal", written.error());
        return;
      }
      fs::Status moved = merge ? merge_back(*kept_parent, kept_name, *parent, name, record.path)
                               : move_entry(*kept_parent, kept_name, *parent, name);
      if (!moved.ok()) {
        fail(record.path, "Cannot restore", moved.error());
        return;
      }
      // Some drivers give a file a new time when they move it.
      if (!folder && record.old_modified != 0) {
        // A recorded time of 0 is skipped. A time that cannot be set is reported, but the file is
        // back and the step still counts.
        if (auto late = keep_modified_time(*parent, name, record.old_accessed, record.old_modified, false))
          errors.push_back({record.path, late->message});
      }
    }
    if (changed && applying()) moved_aside.push_back(record.path);
    entries.push_back({folder ? UndoStep::kRestoreFolder : UndoStep::kRestoreFile, record.path, changed});
  }

  // Tells whether the file from before the run is still at its path. With an old file of 100 bytes
  // and a new one of 120, finding 100 bytes and the old time gives true. A file that fits both
  // descriptions counts as the run's.
  bool is_original_there(const JournalRecord& record) {
    auto parent = parent_of_path(record.path, false);
    if (!parent) return false;
    auto meta = parent->child_metadata(std::string(name_of(record.path)));
    return meta.ok() && meta->is_file() && !as_left(*meta, record) && meta->size == record.old_size &&
           scan::times_match(meta->modified, record.old_modified);
  }

  // Moves what the kept folder holds into the folder at the path, entry by
  // entry; an entry in the way of one is left in the kept run and named.
  fs::Status merge_back(const fs::Folder& kept_parent, const std::string& kept_name, const fs::Folder& parent,
                        const std::string& name, const std::string& path) {
    auto kept = kept_parent.open_beneath(kept_name);
    if (!kept.ok()) return kept.error();
    auto here = parent.open_beneath(name);
    if (!here.ok()) return here.error();
    std::vector<fs::FolderEntry> entries;
    if (fs::Status listed = kept->list(entries); !listed.ok()) return listed;
    // A free place takes the kept entry by a move, and a folder on both sides is merged one level
    // down. Any other pairing stays in the kept run. One entry's failure does not stop the rest.
    for (const fs::FolderEntry& entry : entries) {
      const std::string child = path + "/" + entry.name;
      auto there = here->child_metadata(entry.name);
      fs::Status moved;
      if (!there.ok() && there.error().is_not_found()) {
        moved = move_entry(*kept, entry.name, *here, entry.name);
      } else if (there.ok() && there->is_folder() && entry.kind == fs::EntryKind::kFolder) {
        moved = merge_back(*kept, entry.name, *here, entry.name, child);
      } else {
        errors.push_back({child, "Left in the kept run: something else is at its place now"});
        continue;
      }
      if (!moved.ok()) fail(child, "Cannot restore", moved.error());
    }
    (void)fs::remove_folder_at(kept_parent, kept_name);  // emptied, unless something stayed
    // Entries that stayed behind are in `errors` already. A failing status only means that one of
    // the two folders could not be opened or the kept one not listed.
    return {};
  }

  // Takes away a folder that an undo had restored, with all it holds, by moving it into this
  // undo's run. Contents added since go with it, unlike in remove_folder(), which leaves a folder
  // that is not empty.
  void remove_restored_folder(const JournalRecord& record) {
    auto parent = parent_of_path(record.path, false);
    if (!parent) return;
    auto meta = parent->child_metadata(std::string(name_of(record.path)));
    if (!meta.ok()) return;
    if (applying() && !move_aside(*parent, record.path, *meta)) return;
    // Marked as changed only when something other than a folder has taken the path.
    entries.push_back({UndoStep::kRemoveFile, record.path, !meta->is_folder()});
  }

  // Removes a folder the run made, once the steps for its contents have emptied it. A path that is
  // missing or no longer a folder is left as it is.
  void remove_folder(const JournalRecord& record) {
    auto parent = parent_of_path(record.path, false);
    if (!parent) return;
    const std::string name(name_of(record.path));
    auto meta = parent->child_metadata(name);
    if (!meta.ok() || !meta->is_folder()) return;
    auto folder = parent->open_beneath(name);
    std::vector<fs::FolderEntry> inside;
    if (folder.ok()) (void)folder->list(inside);
    // The run made the folder: a temporary file in it is the run's own,
    // left by a copy cut off before its journal line.
    if (applying() && folder.ok()) {
      // The test itself deletes: an entry drops out of `inside` only when its file was really
      // removed. One that could not be removed stays and keeps the folder in place.
      std::erase_if(inside, [&](const fs::FolderEntry& entry) {
        return entry.kind == fs::EntryKind::kFile && entry.name.ends_with(kTempSuffix) &&
               remove_file_retrying(*folder, entry.name).ok();
      });
    }
    // In a look only, what undo removes first is still there.
    if (!inside.empty() && applying()) {
      // Listed as a changed step as well as an error, so the caller sees both what was due and why
      // it was not done.
      entries.push_back({UndoStep::kRemoveFolder, record.path, true});
      errors.push_back({record.path, "Left in place: the folder holds entries added after the run"});
      return;
    }
    if (applying()) {
      JournalRecord done;
      done.kind = RecordKind::kFolderRemoved;
      done.path = record.path;
      fs::Status removed = keeper_->record(done);
      if (removed.ok()) removed = remove_folder_retrying(*parent, name);
      if (!removed.ok()) {
        fail(record.path, "Cannot remove folder", removed.error());
        return;
      }
    }
    // A look gets here even when the folder holds entries and marks it as unchanged, so the real
    // undo may keep a folder that the preview lists for removal.
    entries.push_back({UndoStep::kRemoveFolder, record.path, false});
  }

  // Makes a folder the run had removed, empty at first; what was in it returns through records
  // written earlier in the journal, which are taken later.
  void remake_folder(const JournalRecord& record) {
    auto parent = parent_of_path(record.path, true);
    if (!parent) {
      if (!applying()) entries.push_back({UndoStep::kRestoreFolder, record.path, false});
      return;
    }
    const std::string name(name_of(record.path));
    // Anything at the path ends the step, whether or not it is a folder, so nothing is replaced
    // here.
    if (parent->child_metadata(name).ok()) return;
    if (applying()) {
      JournalRecord done;
      done.kind = RecordKind::kFolderCreated;
      done.path = record.path;
      fs::Status made = keeper_->record(done);
      if (made.ok()) made = parent->make_folder(name);
      if (!made.ok()) {
        fail(record.path, "Cannot create folder", made.error());
        return;
      }
    }
    entries.push_back({UndoStep::kRestoreFolder, record.path, false});
  }

  // Gives an entry back the spelling it had before the run. If "Readme.md" became "readme.md", the
  // listing shows "readme.md", which goes to the temporary name and from there to "Readme.md".
  void rename_back(const JournalRecord& record) {
    auto parent = parent_of_path(record.to, false);
    if (!parent) return;
    const std::string renamed(name_of(record.to));
    const std::string original(name_of(record.path));
    // Exact names: a drive that folds case answers a look-up by either.
    std::vector<fs::FolderEntry> listed;
    if (fs::Status read = parent->list(listed); !read.ok()) {
      fail(record.path, "Cannot read", read.error());
      return;
    }
    std::string from;
    for (const fs::FolderEntry& entry : listed) {
      // The run's spelling wins over the temporary name in whichever order they are listed. The
      // temporary name counts because a rename cut off halfway leaves the entry under it.
      if (entry.name == renamed || (from.empty() && entry.name == record.temp)) from = entry.name;
      if (entry.name == original && original != renamed) return;  // already back
    }
    if (from.empty()) return;
    if (applying()) {
      // Read before the renames, so that the file's times can be put back if a rename alters them.
      auto before = parent->child_metadata(from);
      JournalRecord done;
      done.kind = RecordKind::kCaseRenamed;
      // Both in the folder as it is spelt now: an undo of this undo
      // takes this rename before the folder's own.
      const std::string folder(sync::parent_of(record.to));
      done.path = record.to;
      done.to = folder.empty() ? original : folder + "/" + original;
      done.temp = record.temp;
      fs::Status moved = keeper_->record(done);
      // Goes through the temporary name because a drive that folds case may take both spellings
      // for one entry. An entry already under that name skips the first rename. If the second one
      // fails, running the undo again finds the entry by the same name.
      if (moved.ok() && from != record.temp) moved = fs::rename_noreplace_at(*parent, from, record.temp);
      if (moved.ok()) moved = fs::rename_noreplace_at(*parent, record.temp, original);
      if (!moved.ok()) {
        fail(record.path, "Cannot fix the letter case", moved.error());
        return;
      }
      if (before.ok() && before->is_file()) {
        if (auto late = keep_modified_time(*parent, original, before->accessed, before->modified, false))
          errors.push_back({record.path, late->message});
      }
    }
    entries.push_back({UndoStep::kRenameBack, record.path, false});
  }

  // The file the run moved goes back to where it was. Changed since the
  // run, it is moved aside instead; whatever took its old place since is
  // moved aside first. A move that never happened leaves nothing to do.
  // A folder goes back with what it holds: the run's own changes inside it
  // come later in the journal and are undone first. When its rename never
  // happened, the files moved one by one instead were moved back and their
  // folder removed before.
  void move_back(const JournalRecord& record) {
    const bool folder = record.kind == RecordKind::kFolderMoved;
    auto to_parent = parent_of_path(record.to, false);
    if (!to_parent) return;
    const std::string to_name(name_of(record.to));
    auto meta = to_parent->child_metadata(to_name);
    if (!meta.ok()) {
      if (!meta.error().is_not_found()) fail(record.to, "Cannot read", meta.error());
      return;
    }
    // Either an earlier step of this look has dealt with the path, or a folder was moved and
    // something else stands there now, which is left alone.
    if (vacated_.count(record.to) != 0 || (folder && !meta->is_folder())) return;
    // Only files are compared with the record. A folder's size and time say nothing dependable
    // about what it holds, so it goes back as it is.
    if (!folder && !as_left(*meta, record)) {
      if (applying() && !move_aside(*to_parent, record.to, *meta)) return;
      if (!applying()) vacated_.insert(record.to);
      note(UndoStep::kRemoveFile, record.to, true);
      return;
    }
    // The old place may have lost its folder since, so it is made again while applying.
    auto from_parent = parent_of_path(record.path, true);
    if (!from_parent) {
      if (!applying()) entries.push_back({UndoStep::kMoveBack, record.path, false});
      return;
    }
    const std::string from_name(name_of(record.path));
    auto there = from_parent->child_metadata(from_name);
    // In a look, a path that an earlier step vacates counts as free even though its entry is still
    // on disk.
    const bool in_the_way = there.ok() && vacated_.count(record.path) == 0;
    if (in_the_way && applying() && !move_aside(*from_parent, record.path, *there)) return;
    if (applying()) {
      // The same kind of record with the two paths swapped, so undoing this undo moves the entry
      // forward again. Size and time come from the entry as found, which as_left() will compare
      // then.
      JournalRecord done;
      done.kind = record.kind;
      done.path = record.to;
      done.to = record.path;
      done.size = meta->size;
      done.modified = meta->modified;
      if (fs::Status written = keeper_->record(done); !written.ok()) {
        fail(record.path, "Cannot write the run's journal", written.error());
        return;
      }
      // Some drives lose a folder's contents when they rename it, so move_folder() is told whether
      // this target renames folders reliably.
      fs::Status moved =
          folder ? move_folder(*to_parent, to_name, *from_parent, from_name, renames_folders_safely(target_root_))
                 : move_entry(*to_parent, to_name, *from_parent, from_name);
      if (!moved.ok()) {
        fail(record.path, "Cannot move back", moved.error());
        return;
      }
    }
    // It is the old place that was cleared, so that path is listed and not the one the entry came
    // from.
    if (in_the_way && applying()) moved_aside.push_back(record.path);
    entries.push_back({UndoStep::kMoveBack, record.path, in_the_way});
  }

  // Reverses a change of times alone. A file that changed after the run keeps its present time, as
  // the old one would misdate the new contents.
  void set_times_back(const JournalRecord& record) {
    auto parent = parent_of_path(record.path, false);
    if (!parent) return;
    const std::string name(name_of(record.path));
    auto meta = parent->child_metadata(name);
    if (!meta.ok()) return;
    if (!as_left(*meta, record)) {
      entries.push_back({UndoStep::kSetTimes, record.path, true});
      if (applying()) errors.push_back({record.path, "Left as it is: the file changed after the run"});
      return;
    }
    if (applying()) {
      // Old and new times trade places: `modified` is the time about to be set and `old_modified`
      // the present one, which is what undoing this step needs.
      JournalRecord done;
      done.kind = RecordKind::kTimesSet;
      done.path = record.path;
      done.size = meta->size;
      done.modified = record.old_modified;
      done.old_size = meta->size;
      done.old_modified = meta->modified;
      done.old_accessed = meta->accessed;
      if (fs::Status written = keeper_->record(done); !written.ok()) {
        fail(record.path, "Cannot write the run's journal", written.error());
        return;
      }
      // A failure here is reported, yet the step is still listed below.
      if (auto late = keep_modified_time(*parent, name, record.old_accessed, record.old_modified, true))
        errors.push_back({record.path, late->message});
    }
    entries.push_back({UndoStep::kSetTimes, record.path, false});
  }

  const Chosen& chosen_;
  Keeper* keeper_;
  std::unordered_set<std::string> vacated_;  // in a look: paths an earlier step moves aside
  const std::string& target_root_;
};

// Must leave out the same kinds that Undoer::take() ignores, since both the total and the count of
// finished steps rest on it.
bool is_step(const JournalRecord& record) {
  return record.kind != RecordKind::kRun && record.kind != RecordKind::kEnd && record.kind != RecordKind::kUnknown;
}

nlohmann::ordered_json entries_json(const std::vector<UndoEntry>& entries) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const UndoEntry& e : entries) {
    nlohmann::ordered_json j;
    j["step"] = std::string(undo_step_name(e.step));
    j["path"] = e.path;
    j["changedAfterRun"] = e.changed_after_run;
    out.push_back(std::move(j));
  }
  return out;
}

nlohmann::ordered_json damaged_json(const std::vector<DamagedLine>& damaged) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // Each inner pair starts with a string, so the library builds an object from the braces and not
  // a nested array.
  for (const DamagedLine& d : damaged) out.push_back({{"line", d.line}, {"reason", d.reason}});
  return out;
}

}  // namespace

// These words go into the JSON as "step", so readers of that output depend on them. "remove" also
// covers a restored folder that is moved aside. The return after the switch serves values outside
// the enumeration.
std::string_view undo_step_name(UndoStep step) {
  switch (step) {
    case UndoStep::kRemoveFile:
      return "remove";
    case UndoStep::kRestoreFile:
      return "restore";
    case UndoStep::kRestoreFolder:
      return "restoreFolder";
    case UndoStep::kRemoveFolder:
      return "removeFolder";
    case UndoStep::kRenameBack:
      return "renameBack";
    case UndoStep::kSetTimes:
      return "setTimes";
    case UndoStep::kMoveBack:
      return "moveBack";
  }
  return "restore";
}

// Lists what an undo of the chosen run would do, without changing the target. A message that is
// not empty means no run could be previewed.
UndoPreview preview_undo(const UndoRequest& request) {
  UndoPreview preview;
  Chosen chosen = choose_run(request);
  if (!chosen.message.empty()) {
    preview.message = chosen.message;
    return preview;
  }
  preview.run_id = chosen.run.id;
  preview.started_ms = chosen.run.started_ms;
  // False when the journal has no end record, as after a run that was cut off.
  preview.complete = chosen.journal.ended;
  preview.damaged = chosen.journal.damaged;
  Undoer undoer(chosen, nullptr, request.target_root);
  // Same order as in execute_undo(). If a run made "A" and then "A/x.png", the file is listed
  // before its folder.
  for (auto it = chosen.journal.records.rbegin(); it != chosen.journal.records.rend(); ++it) undoer.take(*it);
  preview.entries = std::move(undoer.entries);
  return preview;
}

// Carries out the undo. A message in the result means that it never started; failures of single
// steps go to `errors` and the remaining steps still run.
UndoResult execute_undo(const UndoRequest& request, const std::atomic<bool>& cancel_flag,
                        const UndoReporting& reporting) {
  const auto start = std::chrono::steady_clock::now();
  UndoResult result;
  Chosen chosen = choose_run(request);
  if (!chosen.message.empty()) {
    result.message = chosen.message;
    return result;
  }
  result.run_id = chosen.run.id;
  result.damaged = chosen.journal.damaged;
  // Started only after the choice succeeded, so a refused request leaves no new run behind.
  // `started` owns the keeper and must outlive the Undoer, which holds a bare pointer to it.
  Keeper::Started started =
      Keeper::start(chosen.target, request.target_root, "undo", chosen.run.id, std::chrono::system_clock::now());
  if (!started.keeper) {
    result.message = started.message;
    return result;
  }
  result.undo_run_id = started.keeper->run_id();
  Undoer undoer(chosen, started.keeper.get(), request.target_root);
  UndoProgress progress;
  progress.op_id = reporting.op_id;
  for (const JournalRecord& record : chosen.journal.records) progress.steps_total += is_step(record) ? 1 : 0;
  auto report = [&](const std::string& path) {
    progress.path = path;
    if (reporting.events) reporting.events(kUndoProgressEvent, to_json(progress));
  };
  // Announces the total with no step done, before any waiting period applies.
  report("");
  auto last_report = std::chrono::steady_clock::now();
  bool cancelled = false;
  for (auto it = chosen.journal.records.rbegin(); it != chosen.journal.records.rend(); ++it) {
    if (!is_step(*it)) continue;
    // Reports no more often than once per period, and before the step, so the path shown is the
    // one about to be handled.
    if (const auto now = std::chrono::steady_clock::now(); now - last_report >= reporting.period) {
      report(it->path);
      last_report = now;
    }
    // Looked at only between steps, so a cancel never splits one. Steps already taken stay, and
    // running the undo again finds them done.
    if (cancel_flag.load(std::memory_order_relaxed)) {
      undoer.errors.push_back({"", "Undo cancelled: run it again to finish"});
      cancelled = true;
      break;
    }
    undoer.take(*it);
    // Counts steps gone through, including those that failed or found nothing to do.
    ++progress.steps_done;
  }
  // An undo cut short leaves no end record: it is finished by undoing the
  // same run again.
  fs::Status finished = cancelled ? fs::Status() : started.keeper->finish();
  if (!finished.ok()) undoer.errors.push_back({"", "Cannot finish the run's journal: " + finished.error().text()});
  // Runs after a cancel too, because the steps taken so far have already changed the target.
  fs::Status flushed = fs::flush_file_system(request.target_root);
  if (!flushed.ok())
    undoer.errors.push_back({"", "Cannot flush the restored files to the target disk: " + flushed.error().text()});
  // Sent regardless of the period, so the final count reaches the listener even when the last
  // steps were quick.
  report("");
  result.done = std::move(undoer.entries);
  result.moved_aside = std::move(undoer.moved_aside);
  result.errors = std::move(undoer.errors);
  // Measured on the steady clock, so a change of the system time during the undo does not distort
  // it.
  result.duration_ms = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  return result;
}

nlohmann::ordered_json to_json(const UndoProgress& p) {
  nlohmann::ordered_json out;
  out["opId"] = p.op_id;
  out["stepsDone"] = p.steps_done;
  out["stepsTotal"] = p.steps_total;
  out["path"] = p.path;
  return out;
}

// `message` is not written out, so a caller has to check it before turning a preview into JSON.
nlohmann::ordered_json to_json(const UndoPreview& p) {
  nlohmann::ordered_json out;
  out["runId"] = p.run_id;
  out["startedMs"] = p.started_ms;
  out["complete"] = p.complete;
  out["entries"] = entries_json(p.entries);
  out["damagedLines"] = damaged_json(p.damaged);
  return out;
}

// Like the preview's form it leaves out `message`; the failures of single steps are in "errors",
// where an empty path marks one that concerns the whole undo.
nlohmann::ordered_json to_json(const UndoResult& r) {
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  for (const SyncError& e : r.errors) errors.push_back({{"path", e.path}, {"message", e.message}});
  nlohmann::ordered_json out;
  out["runId"] = r.run_id;
  out["undoRunId"] = r.undo_run_id;
  out["done"] = entries_json(r.done);
  out["movedAside"] = r.moved_aside;
  out["damagedLines"] = damaged_json(r.damaged);
  out["errors"] = std::move(errors);
  out["durationMs"] = r.duration_ms;
  return out;
}

}  // namespace vellamir::sync
