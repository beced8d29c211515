// Opens folders below the target for a change, repeating the folder-chain
// check at the moment of the change: every component is opened without
// following links, so a folder swapped for a link after the guard looked
// at it is refused with the guard's own message instead of written through.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "fsutil/folder.h"
#include "fsutil/os_error.h"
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
  // A folder on the way is missing (only without `create`).
  bool not_found() const;
  // The refusal's message, or `prefix` + ": " + the system error.
  std::string message(const std::string& prefix) const;

 private:
  fs::Folder folder_;
  FolderFailure failure_{fs::OsError(0)};
};

// Opens the folder `relative` ("" for the target itself) below the run's
// target folder. With `create`, missing folders on the way are made.
OpenedFolder open_target_folder(RunState& state, std::string_view relative, bool create);

// The folder part and the name of a relative path ("a/b/c" -> "a/b", "c").
std::string_view parent_of(std::string_view relative);
std::string_view name_of(std::string_view relative);

}  // namespace vellamir::sync
