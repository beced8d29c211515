// File operations for writing into a target tree safely: everything that
// creates, writes, renames or removes works relative to an open folder and
// on single names, and no call here follows a link at the name it is given,
// so a folder swapped for a link after it was checked is never written
// through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fsutil/folder.h"
#include "fsutil/metadata.h"
#include "fsutil/result.h"

namespace vellamir::fs {

// An open file. Reads and writes retry interrupted and partial calls.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens a file for reading by path, following links (the source side).
  // Anything but a regular file is refused: is_folder() for a folder,
  // is_not_regular_file() for a pipe or device (which must neither block
  // nor be copied).
  static Result<File> open_read(const std::string& path);
  // Opens `name` in `folder` for reading; a link there is refused (is_link()).
  static Result<File> open_read_at(const Folder& folder, const std::string& name);
  // Creates the new file `name` in `folder` for writing with `mode` (the
  // permission bits, less the umask or the folder's default ACL). Fails
  // with already_exists() when anything is there (a link included), so a fresh file
  // is always what gets written.
  static Result<File> create_at(const Folder& folder, const std::string& name, uint32_t mode = 0600);

  bool valid() const { return fd_ != kNoHandle; }
  // Size, kind, permissions and last-write time of the open file.
  Result<Metadata> metadata() const;
  // What the file was when a read-open checked it (no further call).
  const Metadata& metadata_at_open() const { return at_open_; }

  // Reads until `size` bytes are in `buffer` or the file ends; returns the
  // count (0 at the end).
  Result<size_t> read_full(char* buffer, size_t size);
  Status write_all(const char* data, size_t size);

  // Sets the permission bits (mode & 07777).
  Status set_permissions(uint32_t permissions);
  // Sets the last-access and last-write times.
  Status set_times(FileTicks accessed, FileTicks modified);
  // Closes and reports a failed close (a late write error).
  Status close();

  NativeHandle native_handle() const { return fd_; }

 private:
  friend class ContentCopier;
  File(NativeHandle fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  static Result<File> checked_for_reading(NativeHandle fd, std::string name);
  NativeHandle fd_ = kNoHandle;
  std::string name_;  // for the fault-injection hook
  Metadata at_open_;
};

// Copies file content fast: shares blocks where the file system can
// (FICLONE), else copies in the kernel (copy_file_range), else reads and
// writes through a buffer. One copier per copy; it remembers what works.
class ContentCopier {
 public:
  ContentCopier(File& from, File& to) : from_(from), to_(to) {}

  enum class Clone : uint8_t {
    kDone,
    kNotSupported,  // the file systems cannot share blocks at all
    kNotThese,      // not between these two files; others may work
  };
  // Tries to make `to` share all of `from`'s blocks. Nothing is written
  // unless the result is kDone.
  Result<Clone> clone_whole();
  // Copies up to `length` bytes at the current offsets; returns the bytes
  // copied, 0 at the end of `from`.
  Result<uint64_t> copy_chunk(uint64_t length);
  // Copies everything left in `from`, or stops once `expected` bytes are
  // copied (the size seen at open: a file that grew since then is copied
  // as far as that size); returns the bytes copied.
  Result<uint64_t> copy_rest(uint64_t expected = UINT64_MAX);
  // After a failed copy: whether reading `from` failed (else writing `to`).
  bool failed_on_read() const { return read_failed_; }

 private:
  Result<uint64_t> copy_chunk_by_buffer(uint64_t length);
  File& from_;
  File& to_;
  bool kernel_copy_ = true;
  bool read_failed_ = false;
  std::string buffer_;
};

// Renames `from` to `to`, both in `folder`, replacing a file at `to`;
// fails on a folder there.
Status rename_at(const Folder& folder, const std::string& from, const std::string& to);
// Renames `from` to `to`, both in `folder`, failing with already_exists() when
// anything is at `to`: on a file system that tells letter cases apart the
// wanted spelling may name another entry, which must not be lost.
Status rename_noreplace_at(const Folder& folder, const std::string& from, const std::string& to);
// Moves `from` in `from_folder` to `to` in `to_folder` (one rename on one
// file system), failing with already_exists() when anything is at `to`. A
// folder moves with everything in it; a link moves as itself.
Status rename_noreplace_between(const Folder& from_folder, const std::string& from, const Folder& to_folder,
                                const std::string& to);
// Removes the file or link `name` (never what a link points to).
Status remove_file_at(const Folder& folder, const std::string& name);
// Removes the empty folder `name`.
Status remove_folder_at(const Folder& folder, const std::string& name);
// Adds the owner's write permission to `name`, keeping the other bits;
// a link is left alone (kNotSupported).
Status make_writable_at(const Folder& folder, const std::string& name);
// Sets the last-access and last-write times of `name`, never through a
// link.
Status set_times_at(const Folder& folder, const std::string& name, FileTicks accessed, FileTicks modified);

// Removes `name` in `folder` with everything below it, depth first,
// relative to open folders and never following links (a link is removed
// as a link). Not-found for `name` itself is returned as an error.
Status remove_tree_at(const Folder& folder, const std::string& name);
// Adds the owner's write permission to every folder and file in the tree
// `name` (links are left alone). Returns the first failure, having tried
// everything it could reach.
Status make_tree_writable_at(const Folder& folder, const std::string& name);

// The process's umask, read once (the process never changes it).
uint32_t creation_mask();

// Writes everything cached for the file system holding `path` to disk.
Status flush_file_system(const std::string& path);

}  // namespace vellamir::fs
