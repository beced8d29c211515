// The checks every change to the target passes first: the relative path
// lies inside the plan's scope, and the folders leading to it are still
// real folders rather than links that would carry the write elsewhere.
// The guards never follow a link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scan/stored_plan.h"
#include "sync/run_state.h"

namespace vellamir::sync {

// True only for a non-empty relative path ("/" between components) with no
// empty, "." or ".." component, not below a never-synced folder, and inside
// the plan's scope: under one of `scope_folders` (compared lower-cased when
// `fold_case` is set), or a top-level file when `include_root_files` is set.
bool path_in_scope(const scan::StoredPlan& plan, std::string_view relative);

// Walks root, root/c1, ..., inspecting each folder without following links.
// With `check_last` the entry itself is inspected too: it may be anything
// but a link, and is not cached. Folders found real go into `cache` and are
// trusted for the rest of the run. A missing folder on the way is success.
// Returns nothing on success, else the message for the user:
//   "Cannot inspect {path}: {error}"
//   "Refusing to go through a symbolic link / junction (created after the scan?): {path}"
//   "{path} is no longer a folder"
// The root may be a mount root (a drive); a symbolic link there is refused.
std::optional<std::string> check_folder_chain(FolderCheckCache& cache, const std::string& root,
                                              std::string_view relative, bool check_last);

// root + separator + each component of `relative`, in order. Callers pass
// only paths that path_in_scope accepted.
std::string join_relative(const std::string& root, std::string_view relative);

// The guard messages, shared with the descriptor walk that repeats the
// chain check at the moment of a change.
std::string link_refusal_message(const std::string& absolute_path);
std::string not_a_folder_message(const std::string& absolute_path);

// The key used to compare names: the full Unicode lower-casing when
// `fold_case` is set, the text unchanged otherwise.
std::string fold_key(std::string_view text, bool fold_case);

}  // namespace vellamir::sync
