// Whole-tree operations over the Folder API, the same on every platform.
#include "fsutil/file_ops.h"

#include <vector>

namespace vellamir::fs {

namespace {

// Lets a walk go on past a failure and still report the error that came first.
void keep_first(Status& first, const Status& next) {
  if (first.ok() && !next.ok()) first = next;
}

}  // namespace

Status remove_tree_at(const Folder& folder, const std::string& name) {
  auto meta = folder.child_metadata(name);
  if (!meta.ok()) return meta.error();
  // Links land here as well, so they are removed as entries and the walk does not enter them.
  if (!meta->is_folder()) return remove_file_at(folder, name);
  Status first;
  {
    // Closed before the folder is removed: Windows keeps the name of a
    // folder that is still open.
    auto child = folder.open_beneath(name);
    if (!child.ok()) return child.error();
    std::vector<FolderEntry> entries;
    first = child->list(entries);
    for (const FolderEntry& entry : entries) {
      Status removed = remove_tree_at(*child, entry.name);
      // An entry that someone else removed meanwhile is already in the wanted state.
      if (!removed.ok() && removed.error().is_not_found()) continue;
      keep_first(first, removed);
    }
  }
  // With something left inside, removing the folder would fail too, and its "not empty" would hide
  // the real cause.
  if (!first.ok()) return first;
  return remove_folder_at(folder, name);
}

Status make_tree_writable_at(const Folder& folder, const std::string& name) {
  auto meta = folder.child_metadata(name);
  if (!meta.ok()) return meta.error();
  if (meta->is_link()) return {};
  Status first;
  // A failure here is kept, but the walk still goes on to the children, so as much as possible
  // becomes writable.
  if (meta->read_only) keep_first(first, make_writable_at(folder, name));
  if (!meta->is_folder()) return first;
  auto child = folder.open_beneath(name);
  if (!child.ok()) return child.error();
  std::vector<FolderEntry> entries;
  keep_first(first, child->list(entries));
  for (const FolderEntry& entry : entries) {
    Status done = make_tree_writable_at(*child, entry.name);
    if (!done.ok() && done.error().is_not_found()) continue;
    keep_first(first, done);
  }
  return first;
}

}  // namespace vellamir::fs
