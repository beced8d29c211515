/*
 * Opens folders below the target for a change and turns each failure into words for the user.
 * open_target_folder() asks the run state for the target's folder, hands open_folder_chain() a
 * hook that journals each missing folder before it is made, and lets refused() swap a bare system
 * error for the guard's message when a link or a file stands in the way. The outcome travels in an
 * OpenedFolder, whose message() uses refused_name_words() to explain names a Windows drive
 * rejects. The path helpers at the end work on relative paths with forward slashes.
 */
#include "sync/target_access.h"

#include <vector>

#include "scan/windows_names.h"
#include "sync/keeper.h"
#include "sync/path_guards.h"

namespace vellamir::sync {

namespace {

// Names the component that is a link or no folder with the guard's words.
OpenedFolder refused(RunState& state, const fs::Folder& root, const ChainFailure& failure) {
  // The error alone does not say what is there, so the component is looked up again through its
  // parent: for "a/b", the entry "b" in "a". If that look-up fails or now finds a plain folder,
  // the system error is passed on as it is. A failed making skips this, as nothing in the way was
  // being opened.
  const fs::OsError& error = failure.error;
  if (!failure.making && (error.is_link() || error.is_not_folder())) {
    auto parent = root.open_beneath(parent_of(failure.at));
    auto meta =
        parent.ok() ? parent->child_metadata(std::string(name_of(failure.at))) : fs::Result<fs::Metadata>(error);
    std::string absolute = join_relative(state.target_root(), failure.at);
    if (meta.ok() && meta->is_link()) return FolderFailure(FolderRefusal{link_refusal_message(absolute)});
    if (meta.ok() && !meta->is_folder()) return FolderFailure(FolderRefusal{not_a_folder_message(absolute)});
  }
  return FolderFailure(error);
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
  // Stays empty when the run has no keeper; open_folder_chain() tests for that and makes folders
  // without a journal line.
  BeforeMaking journal;
  if (state.keeper != nullptr) {
    journal = [&state](std::string_view made) {
      JournalRecord record;
      record.kind = RecordKind::kFolderCreated;
      record.path = std::string(made);
      return state.keeper->record(record);
    };
  }
  auto opened = open_folder_chain(**root, relative, create, journal);
  if (!opened.ok()) return refused(state, **root, opened.error());
  return OpenedFolder(std::move(opened.value()));
}

}  // namespace

Result<fs::Folder, ChainFailure> open_folder_chain(const fs::Folder& root, std::string_view relative, bool create,
                                                   const BeforeMaking& before_making) {
  auto fast = root.open_beneath(relative);
  if (fast.ok()) return std::move(fast.value());
  // `at` is the whole path asked for here, not the component that is missing. Any other error goes
  // on to the walk, which finds the exact component.
  if (fast.error().is_not_found() && !create) return ChainFailure{fast.error(), std::string(relative)};
  // The slow path, component by component: makes what is missing when
  // asked and names the component that stops the walk.
  auto current = root.open_beneath("");
  if (!current.ok()) return ChainFailure{current.error(), ""};
  fs::Folder folder = std::move(current.value());
  size_t i = 0;
  // For "a/b" the passes open "a" and then "b" inside it, with `so_far` as "a" and "a/b". An empty
  // path makes no pass and yields the root itself.
  while (i < relative.size()) {
    size_t end = relative.find('/', i);
    if (end == std::string_view::npos) end = relative.size();
    const std::string name(relative.substr(i, end - i));
    const std::string_view so_far = relative.substr(0, end);
    i = end + 1;
    auto next = folder.open_beneath(name);
    if (!next.ok() && next.error().is_not_found() && create) {
      if (before_making) {
        if (fs::Status noted = before_making(so_far); !noted.ok()) {
          return ChainFailure{noted.error(), std::string(so_far), true};
        }
      }
      fs::Status made = folder.make_folder(name);
      // Something else may have made the folder since the look-up. That is no failure: the open
      // that follows decides whether what is there can be used.
      if (!made.ok() && !made.error().already_exists()) return ChainFailure{made.error(), std::string(so_far), true};
      next = folder.open_beneath(name);
    }
    if (!next.ok()) return ChainFailure{next.error(), std::string(so_far)};
    folder = std::move(next.value());
  }
  return folder;
}

bool OpenedFolder::not_found() const {
  const auto* error = std::get_if<fs::OsError>(&failure_);
  // A guard's refusal holds no OsError, so it never counts as missing.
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
  // message() needs the path to find a refused name in it; setting it here covers every failing
  // return above.
  if (!opened.ok()) opened.relative_ = std::string(relative);
  return opened;
}

std::optional<std::string> refused_name_words(std::string_view relative, const fs::OsError& error) {
  if (!error.may_be_refused_name()) return std::nullopt;
  // For "a/b" `start` takes the values 0 and 2, then 4 ends the loop, one past the length.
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

// The view points into the argument, which must outlive it. A path without a slash gives "", which
// open_beneath() takes as the root.
std::string_view parent_of(std::string_view relative) {
  size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

std::string_view name_of(std::string_view relative) {
  size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

// How many entries the folder `name` holds; 0 when it cannot be listed.
size_t entry_count(const fs::Folder& parent, const std::string& name) {
  // A result of 0 can mean an empty folder as well as one that could not be opened, so it proves
  // nothing by itself.
  auto folder = parent.open_beneath(name);
  if (!folder.ok()) return 0;
  std::vector<fs::FolderEntry> entries;
  (void)folder->list(entries);
  return entries.size();
}

}  // namespace vellamir::sync
