#include "sync/target_access.h"

#include "scan/windows_names.h"
#include "sync/keeper.h"
#include "sync/path_guards.h"

namespace vellamir::sync {

namespace {

// The slow path, component by component: creates what is missing when
// asked and names the component that is a link or no folder.
OpenedFolder walk(RunState& state, const fs::Folder& root, std::string_view relative, bool create) {
  auto current = root.open_beneath("");
  if (!current.ok()) return FolderFailure(current.error());
  fs::Folder folder = std::move(current.value());
  size_t i = 0;
  while (i < relative.size()) {
    size_t end = relative.find('/', i);
    if (end == std::string_view::npos) end = relative.size();
    std::string name(relative.substr(i, end - i));
    std::string_view so_far = relative.substr(0, end);
    i = end + 1;
    auto next = folder.open_beneath(name);
    if (!next.ok() && next.error().is_not_found() && create) {
      if (state.keeper != nullptr) {
        JournalRecord record;
        record.kind = RecordKind::kFolderCreated;
        record.path = std::string(so_far);
        if (fs::Status written = state.keeper->record(record); !written.ok()) return FolderFailure(written.error());
      }
      fs::Status made = folder.make_folder(name);
      if (!made.ok() && !made.error().already_exists()) return FolderFailure(made.error());
      next = folder.open_beneath(name);
    }
    if (!next.ok()) {
      if (next.error().is_link() || next.error().is_not_folder()) {
        auto meta = folder.child_metadata(name);
        std::string absolute = join_relative(state.target_root(), so_far);
        if (meta.ok() && meta->is_link()) return FolderFailure(FolderRefusal{link_refusal_message(absolute)});
        if (meta.ok() && !meta->is_folder()) return FolderFailure(FolderRefusal{not_a_folder_message(absolute)});
      }
      return FolderFailure(next.error());
    }
    folder = std::move(next.value());
  }
  return OpenedFolder(std::move(folder));
}

OpenedFolder open_target_folder_as_asked(RunState& state, std::string_view relative, bool create) {
  auto root = state.target_dir();
  if (!root.ok()) {
    if (root.error().is_link()) return FolderFailure(FolderRefusal{link_refusal_message(state.target_root())});
    if (root.error().is_not_folder()) {
      return FolderFailure(FolderRefusal{not_a_folder_message(state.target_root())});
    }
    return FolderFailure(root.error());
  }
  auto fast = (*root)->open_beneath(relative);
  if (fast.ok()) return OpenedFolder(std::move(fast.value()));
  if (fast.error().is_not_found() && !create) return FolderFailure(fast.error());
  return walk(state, **root, relative, create);
}

}  // namespace

bool OpenedFolder::not_found() const {
  const auto* error = std::get_if<fs::OsError>(&failure_);
  return !ok() && error != nullptr && error->is_not_found();
}

std::string OpenedFolder::message(const std::string& prefix) const {
  if (const auto* refusal = std::get_if<FolderRefusal>(&failure_)) return refusal->message;
  const fs::OsError& error = std::get<fs::OsError>(failure_);
  if (auto words = refused_name_words(relative_, error)) return prefix + ": " + *words;
  return prefix + ": " + error.text();
}

OpenedFolder open_target_folder(RunState& state, std::string_view relative, bool create) {
  OpenedFolder opened = open_target_folder_as_asked(state, relative, create);
  if (!opened.ok()) opened.relative_ = std::string(relative);
  return opened;
}

std::optional<std::string> refused_name_words(std::string_view relative, const fs::OsError& error) {
  if (!error.may_be_refused_name()) return std::nullopt;
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view name = relative.substr(start, end - start);
    if (scan::windows_name_refusal(name)) {
      return "the target drive does not accept the name \"" + std::string(name) + "\" (" + scan::kWindowsNameRule + ")";
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string_view parent_of(std::string_view relative) {
  size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

std::string_view name_of(std::string_view relative) {
  size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

}  // namespace vellamir::sync
