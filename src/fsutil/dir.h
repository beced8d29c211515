// An open folder, walked by descriptor so that no path is ever re-resolved.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fsutil/metadata.h"

namespace vellamir::fs {

struct DirEntry {
  std::string name;
  // The entry's metadata without following links, or the error that
  // prevented reading it (the entry may have vanished since the listing).
  std::optional<OsError> error;
  Metadata meta;
};

// Owns one open folder handle. Children opened through it are opened
// relative to it and never through a link, so a folder swapped for a link
// after it was listed is refused instead of followed.
class Dir {
 public:
  Dir() = default;
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir();

  // Opens a folder by path (links in the path are followed: this is a root
  // the user chose).
  static Result<Dir> open(const std::string& path);
  // Opens a child folder; fails when the child is a link or not a folder.
  Result<Dir> open_child(const std::string& name) const;

  // Every entry except "." and "..", with per-entry metadata read relative
  // to this folder, in the order the file system returns them.
  Status list(std::vector<DirEntry>& out) const;
  // Metadata of a child without following links.
  Result<Metadata> child_metadata(const std::string& name) const;

  bool valid() const { return handle_ >= 0; }
  // The platform handle (a file descriptor on POSIX).
  int native_handle() const { return handle_; }

 private:
  explicit Dir(int handle) : handle_(handle) {}
  int handle_ = -1;
};

}  // namespace vellamir::fs
