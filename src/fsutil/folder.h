// An open folder to make changes in. Children are reached by name relative
// to it, never through a link and never across into another mount, so a
// folder swapped for a link after it was checked is refused instead of
// followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fsutil/metadata.h"
#include "fsutil/native_handle.h"
#include "fsutil/result.h"

namespace vellamir::fs {

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kFile;  // from the listing; a mount root reads as a folder
};

class Folder {
 public:
  // Tests: forces the component-by-component walk that stands in where
  // openat2 is missing or filtered.
  static void use_openat2_for_testing(bool use);

  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // Opens the folder at `path`. Links before the last component are
  // followed (that part is the root the user chose); a link or a file at
  // the last component is refused (is_link(), is_not_folder()).
  static Result<Folder> open_nofollow(const std::string& path);

  // Opens the folder `relative` ("/" between components, "" for this one)
  // below this folder, never following a link and never leaving it. Fails
  // with is_link() when a component is a link or the root of another
  // mount, is_not_folder() when one is not a folder, is_not_found() when
  // one is missing.
  Result<Folder> open_beneath(std::string_view relative) const;

  // Every entry but "." and "..", with its kind as the listing tells it
  // (inspected without following links when the listing does not say).
  // Entries that vanish meanwhile are left out.
  Status list(std::vector<FolderEntry>& out) const;

  // The child's metadata without following links (a mount root is a link).
  Result<Metadata> child_metadata(const std::string& name) const;
  // The same, asked of the drive itself rather than the kernel's cache:
  // a FUSE driver may change an entry after it has answered (a time it
  // resets on rename), which only a fresh look shows.
  Result<Metadata> child_metadata_fresh(const std::string& name) const;

  // Whether files created here take their permissions from a default ACL
  // instead of the umask (true when that cannot be told).
  bool has_default_acl() const;

  // Creates the folder `name` here (permissions 0777 less the umask).
  Status make_folder(const std::string& name) const;

  bool valid() const { return fd_ != kNoHandle; }
  NativeHandle native_handle() const { return fd_; }
#ifdef _WIN32
  // The folder's path as the system named it when it was opened, in the
  // long-path form: where the calls that take whole paths go.
  const std::string& final_path() const { return path_; }
#endif

 private:
#ifdef _WIN32
  Folder(NativeHandle fd, std::string path) : fd_(fd), path_(std::move(path)) {}
#else
  explicit Folder(NativeHandle fd) : fd_(fd) {}
#endif
  NativeHandle fd_ = kNoHandle;
#ifdef _WIN32
  std::string path_;
#endif
};

}  // namespace vellamir::fs
