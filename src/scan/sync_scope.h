// Which part of a project folder is mirrored.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellamir::scan {

struct SyncScope {
  std::vector<std::string> folders;  // top-level folder names, never paths
  bool include_root_files = true;    // mirror the files directly in the root

  bool operator==(const SyncScope&) const = default;
};

// Assets, Packages, ProjectSettings and the root files.
SyncScope default_scope();

// Folders that Unity, an IDE or version control regenerate: never read,
// written or deleted at the project root. ASCII letters compare without
// regard to case; every other byte exactly.
bool is_never_synced(std::string_view name);
// Those folders' names, as the manual lists them.
std::span<const std::string_view> never_synced_names();

// The normalised scope (duplicates dropped, first spelling kept) or the
// message that explains the first bad name.
std::variant<SyncScope, std::string> validate_scope(const SyncScope& scope);

// Written with includeRootFiles first, then folders.
nlohmann::ordered_json scope_to_json(const SyncScope& scope);

// Reads a scope argument: an object with both keys, or the array
// [folders, includeRootFiles]. On failure returns the reader's message, such
// as "missing field `folders`".
std::variant<SyncScope, std::string> scope_from_json(const nlohmann::ordered_json& value);

}  // namespace vellamir::scan
