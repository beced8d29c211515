// A folder opened for walking a large tree: reached from its parent by
// descriptor, never through a link and never across into another mount,
// and listed once through its own descriptor, with one metadata call per
// entry only where the listing's entry type does not say enough.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fsutil/metadata.h"
#include "fsutil/native_handle.h"
#include "fsutil/result.h"

namespace vellamir::fs {

#ifdef _WIN32
namespace win32 {
class FolderListing;
}
#endif

struct WalkEntry {
  std::string_view name;  // valid until the next call to next()
  EntryKind kind = EntryKind::kFile;
  uint64_t size = 0;       // files only
  FileTicks modified = 0;  // files only; 0 for folders and links
  // The entry's metadata could not be read (it may have vanished since the
  // listing); kind, size and time mean nothing then.
  std::optional<OsError> error;
};

class WalkDir {
 public:
  WalkDir() = default;
  WalkDir(WalkDir&& other) noexcept;
  WalkDir& operator=(WalkDir&& other) noexcept;
  WalkDir(const WalkDir&) = delete;
  WalkDir& operator=(const WalkDir&) = delete;
  ~WalkDir();

  // Opens a folder by path; links in the path are followed (this is a root
  // the user chose).
  static Result<WalkDir> open(const std::string& path);
  // Opens a child folder. Fails with ELOOP when the child is a link or the
  // root of another mount, ENOTDIR when it is not a folder.
  Result<WalkDir> open_child(const std::string& name) const;
  // A child's metadata without following links (a mount root is a link).
  Result<Metadata> child_metadata(const std::string& name) const;

  // The next entry of the listing ("." and ".." are skipped). False at the
  // end or when reading failed; error() tells the two apart. A folder is
  // listed once. Folders and links are reported from the listing alone: a
  // mount root reads as a folder here, and open_child refuses it.
  bool next(WalkEntry& entry);
  const std::optional<OsError>& error() const { return error_; }

 private:
#ifdef _WIN32
  WalkDir(NativeHandle fd, std::string path);
  NativeHandle fd_ = kNoHandle;
  std::string path_;  // the final path, for the check of each child opened
  std::unique_ptr<win32::FolderListing> listing_;
  std::string name_;  // the current entry's name
#else
  explicit WalkDir(NativeHandle fd) : fd_(fd) {}
  bool refill();

  NativeHandle fd_ = kNoHandle;
  std::unique_ptr<char[]> buffer_;
  long filled_ = 0;
  long offset_ = 0;
  bool at_end_ = false;
#endif
  std::optional<OsError> error_;
};

}  // namespace vellamir::fs
