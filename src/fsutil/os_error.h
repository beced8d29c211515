// An operating-system error as the user sees it, and the kind of failure
// the code above this layer decides on.
#pragma once

#include <cstdint>
#include <string>

namespace vellamir::fs {

// A failed system call: the error code, the system's own description, and
// its kind. text() reads "No such file or directory (os error 2)".
class OsError {
 public:
  // The failures callers tell apart. Everything else is kOther: its text
  // says what happened.
  enum class Kind : uint8_t {
    kOther,
    kNotFound,
    kAlreadyExists,
    // A link where a folder or file was opened without following links; a
    // folder that is the root of another mount counts as one.
    kIsLink,
    kNotAFolder,
    kIsAFolder,
    // A pipe, device or socket where a regular file is needed.
    kNotRegularFile,
    kPermissionDenied,
    kReadOnlyFileSystem,
    kNotEmpty,
    // The disk or the user's quota is full: nothing more can be written.
    kDiskFull,
    kBusy,
    kNotSupported,
    kInputOutput,
  };

  // Not a system error: a pipe, device or socket where a regular file is
  // needed. text() reads "Not a regular file".
  static constexpr int kNotRegularFile = -1;

  explicit OsError(int code);
  // A code whose kind the caller knows better than the code alone says
  // (the same code means different things after different calls).
  OsError(int code, Kind kind) : code_(code), kind_(kind) {}

  // The error of the last failed call on this thread.
  static OsError last();
  // An error of `kind` with the code this system reports for it: for a
  // condition found without a failed call, and for injected faults.
  // kOther gives an input/output error.
  static OsError of(Kind kind);

  int code() const { return code_; }
  Kind kind() const { return kind_; }
  std::string text() const;

  bool is_not_found() const { return kind_ == Kind::kNotFound; }
  bool already_exists() const { return kind_ == Kind::kAlreadyExists; }
  bool is_link() const { return kind_ == Kind::kIsLink; }
  bool is_not_folder() const { return kind_ == Kind::kNotAFolder; }
  bool is_folder() const { return kind_ == Kind::kIsAFolder; }
  bool is_not_regular_file() const { return kind_ == Kind::kNotRegularFile; }
  bool is_permission_denied() const { return kind_ == Kind::kPermissionDenied; }
  bool is_read_only_file_system() const { return kind_ == Kind::kReadOnlyFileSystem; }
  bool is_not_empty() const { return kind_ == Kind::kNotEmpty; }
  bool is_disk_full() const { return kind_ == Kind::kDiskFull; }
  // The drive behind the file system is gone: a FUSE driver that ended
  // (not connected, or the connection aborted under a request), a device
  // pulled out (I/O error, no such device).
  bool is_device_gone() const;
  // An answer some drives give for a name they refuse: exFAT's FUSE driver
  // says not found, FAT's not permitted, NTFS and the kernel's drivers
  // invalid argument. Only the name itself can tell whether it was that.
  bool may_be_refused_name() const;

  bool operator==(const OsError&) const = default;

 private:
  int code_;
  Kind kind_;
};

// The system's description of an error code, without the code.
std::string describe_os_error(int code);

}  // namespace vellamir::fs
