// Streams the entries of an open folder one at a time. Made for walking
// large trees: no heap allocation per entry, and a metadata call only where
// the listing's own entry type does not say enough.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "fsutil/dir.h"
#include "fsutil/metadata.h"

namespace vellamir::fs {

struct StreamEntry {
  std::string_view name;  // valid until the next call to next()
  EntryKind kind = EntryKind::kFile;
  uint64_t size = 0;       // files only
  FileTicks modified = 0;  // files only; 0 for folders and links
  // The entry's metadata could not be read (it may have vanished since the
  // listing); kind, size and time mean nothing then.
  std::optional<OsError> error;
};

// Folders and links are reported from the listing alone (no metadata
// call): a folder that is the root of another mount reads as a folder here,
// and Dir::open_child refuses it. Files and entries of unknown type are
// inspected relative to the folder without following links.
class DirStream {
 public:
  // Reads through a private descriptor, so `dir` stays usable. `dir` must
  // outlive the stream.
  explicit DirStream(const Dir& dir);
  ~DirStream();
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  // The next entry ("." and ".." are skipped). False at the end of the
  // listing or when reading failed; error() tells the two apart.
  bool next(StreamEntry& entry);
  const std::optional<OsError>& error() const { return error_; }

 private:
  bool refill();

  int dir_fd_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  long filled_ = 0;
  long offset_ = 0;
  bool at_end_ = false;
  std::optional<OsError> error_;
};

}  // namespace vellamir::fs
