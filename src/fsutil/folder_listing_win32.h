// Reading a folder's entries through its handle, in large batches, with
// the size, time and attributes each entry's listing record carries.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "fsutil/metadata.h"
#include "fsutil/result.h"

namespace vellamir::fs::win32 {

struct ListedEntry {
  std::string name;
  Metadata meta;
};

class FolderListing {
 public:
  explicit FolderListing(HANDLE folder) : folder_(folder) {}
  // The next entry ("." and ".." skipped); false at the end or on an error.
  bool next(ListedEntry& entry);
  const std::optional<OsError>& error() const { return error_; }

 private:
  bool refill();
  HANDLE folder_;
  std::unique_ptr<char[]> buffer_;
  size_t offset_ = 0;
  bool have_batch_ = false;
  bool restart_ = true;
  bool at_end_ = false;
  std::optional<OsError> error_;
};

}  // namespace vellamir::fs::win32
