// An operating-system error as the user sees it.
#pragma once

#include <string>

namespace vellamir::fs {

// A failed system call: the error code and the system's own description.
// text() reads "No such file or directory (os error 2)".
class OsError {
 public:
  // Not a system error: the path names a pipe, a device or a socket where
  // a regular file is needed. text() reads "Not a regular file".
  static constexpr int kNotRegularFile = -1;

  explicit OsError(int code) : code_(code) {}

  // The error of the last failed call on this thread (errno).
  static OsError last();

  int code() const { return code_; }
  std::string text() const;

  bool is_not_found() const;
  // The disk or the user's quota is full: nothing more can be written.
  bool is_disk_full() const;
  // Something is already there under the name.
  bool already_exists() const;
  // The platform layer refused to go through or open a link (or the root
  // of another mount).
  bool is_link() const;
  // A folder was needed and the entry is something else.
  bool is_not_a_folder() const;
  // A file was needed and the entry is a folder, or something that is not
  // a regular file at all (a pipe, a device).
  bool is_not_a_file() const;

  // The error a creation gets when the name is taken.
  static OsError exists();
  // The drive behind the file system is gone: a FUSE driver that ended
  // (not connected), a device pulled out (I/O error, no such device).
  bool is_device_gone() const;
  // An answer some drives give for a name they refuse: exFAT's FUSE driver
  // says not found, FAT's not permitted, NTFS and the kernel's drivers
  // invalid argument. Only the name itself can tell whether it was that.
  bool may_be_refused_name() const;

  bool operator==(const OsError&) const = default;

 private:
  int code_;
};

// The system's description of an error code, without the code.
std::string describe_os_error(int code);

}  // namespace vellamir::fs
