// Opens folders below the target for a change, repeating the folder-chain
// check at the moment of the change: every component is opened without
// following links, so a folder swapped for a link after the guard looked
// at it is refused with the guard's own message instead of written through.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "fsutil/folder.h"
#include "fsutil/os_error.h"
#include "fsutil/result.h"
#include "sync/run_state.h"

namespace vellamir::sync {

// Why a folder could not be opened: the guard's refusal ("Refusing to go
// through a symbolic link / junction ...", "... is no longer a folder"),
// or a plain system error.
struct FolderRefusal {
  std::string message;
};
using FolderFailure = std::variant<FolderRefusal, fs::OsError>;

class OpenedFolder {
 public:
  OpenedFolder(fs::Folder folder) : folder_(std::move(folder)) {}        // NOLINT: implicit by design
  OpenedFolder(FolderFailure failure) : failure_(std::move(failure)) {}  // NOLINT

  bool ok() const { return folder_.valid(); }
  const fs::Folder& folder() const { return folder_; }
  const FolderFailure& failure() const { return failure_; }
  // The system error of a failure that is not the guard's refusal.
  const fs::OsError* os_error() const { return ok() ? nullptr : std::get_if<fs::OsError>(&failure_); }
  // A folder on the way is missing (only without `create`).
  bool not_found() const;
  // The refusal's message, or `prefix` + ": " + the system error (in
  // words when a drive refused a folder's name).
  std::string message(const std::string& prefix) const;

 private:
  friend OpenedFolder open_target_folder(RunState& state, std::string_view relative, bool create);
  fs::Folder folder_;
  FolderFailure failure_{fs::OsError(0)};
  std::string relative_;  // the folder asked for
};

// Why a walk down a chain of folders stopped: the system error and the
// path up to the component that failed.
struct ChainFailure {
  fs::OsError error{0};
  std::string at;
  bool making = false;  // making a missing folder failed, or the hook before it
};
// Called with a missing folder's relative path before it is made; a
// failure stops the walk first, so a journal line precedes every folder.
using BeforeMaking = std::function<fs::Status(std::string_view made)>;

// Opens the folder `relative` below `root` without following a link on the
// way. With `create`, missing folders are made, each after `before_making`.
Result<fs::Folder, ChainFailure> open_folder_chain(const fs::Folder& root, std::string_view relative, bool create,
                                                   const BeforeMaking& before_making = {});

// Opens the folder `relative` ("" for the target itself) below the run's
// target folder. With `create`, missing folders on the way are made.
OpenedFolder open_target_folder(RunState& state, std::string_view relative, bool create);

// When `error` may be a drive refusing a name (fsutil's may_be_refused_name)
// and a component of `relative` is a name Windows drives refuse, the words
// that say so: "the target drive does not accept the name \"a:b\" (Windows
// drives refuse ...)". The first such component from the top is named: a
// folder that cannot be made is why nothing below it can be.
std::optional<std::string> refused_name_words(std::string_view relative, const fs::OsError& error);

// The folder part and the name of a relative path ("a/b/c" -> "a/b", "c").
std::string_view parent_of(std::string_view relative);
std::string_view name_of(std::string_view relative);

// How many entries the folder `name` holds; 0 when it cannot be listed. A
// drive may lose what a folder holds when it renames the folder (FAT
// through fusefat): the counts before and after tell.
size_t entry_count(const fs::Folder& parent, const std::string& name);

}  // namespace vellamir::sync
