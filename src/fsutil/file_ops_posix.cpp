/*
 * Carries out file reads, writes, copies and changes by name on Linux. The hook is asked before
 * the system call, so an injected error takes effect with nothing done. Opens for reading pass
 * through checked_for_reading(), which fills at_open_; reads and writes then use the descriptor's
 * own offset. ContentCopier relies on that offset to switch from the kernel copy to the buffer
 * partway through a file. Changes by name work relative to an open Folder's descriptor.
 */
#include "fsutil/file_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "fsutil/fault_injection.h"
#include "fsutil/stat_posix.h"

namespace vellamir::fs {

namespace {

// Both times are always given: drivers built on libfuse 2 (exFAT, FAT)
// ignore a request that leaves the access time out (UTIME_OMIT), or set
// the current time instead, and still report success.
struct timespec timespec_from(FileTicks ticks) {
  int64_t seconds;
  uint32_t nanos;
  unix_from_ticks(ticks, seconds, nanos);
  struct timespec t {};
  t.tv_sec = seconds;
  t.tv_nsec = nanos;
  return t;
}

// The order matters: futimens and utimensat expect the access time first.
std::array<struct timespec, 2> both_times(FileTicks accessed, FileTicks modified) {
  return {timespec_from(accessed), timespec_from(modified)};
}

#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

Status chmod_nofollow(int dir_fd, const char* name, mode_t mode) {
  if (::syscall(SYS_fchmodat2, dir_fd, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return {};
  // ENOSYS means the kernel lacks the call, and only then is the C library tried. Another error is
  // the real answer.
  if (errno != ENOSYS) return Status::from_errno();
  // glibc refuses links here and changes the entry itself through O_PATH.
  if (::fchmodat(dir_fd, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return {};
  return Status::from_errno();
}

}  // namespace

// ---- File ------------------------------------------------------------------

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)), at_open_(other.at_open_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    at_open_ = other.at_open_;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// Regular files only: a pipe or device put in a file's place must not
// block the copy or be copied from. The one fstat also serves as the
// file's metadata.
Result<File> File::checked_for_reading(int fd, std::string name) {
  struct stat st;
  std::optional<OsError> refusal;
  if (::fstat(fd, &st) != 0) {
    refusal = OsError::last();
  } else if (S_ISDIR(st.st_mode)) {
    refusal = OsError(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    // Worded as the system words EINVAL; the kind says why.
    refusal = OsError(EINVAL, OsError::Kind::kNotRegularFile);
  }
  // The error was saved above because close may change errno. No File owns the descriptor yet, so
  // it is closed by hand.
  if (refusal) {
    ::close(fd);
    return *refusal;
  }
  File file(fd, std::move(name));
  file.at_open_.kind = EntryKind::kFile;
  file.at_open_.size = static_cast<uint64_t>(st.st_size);
  file.at_open_.modified = ticks_from_unix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  file.at_open_.accessed = ticks_from_unix(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
  file.at_open_.permissions = st.st_mode & 07777;
  // Looks at the owner's write bit alone, not at whether this process may write: 0444 is
  // read-only, 0644 is not.
  file.at_open_.read_only = (st.st_mode & S_IWUSR) == 0;
  return file;
}

Result<File> File::open_read(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name: "a/b.txt" and "b.txt"
  // both give "b.txt".
  std::string name = path.substr(path.rfind('/') + 1);
  if (auto fault = injected_fault(FsOp::kOpenRead, name)) return *fault;
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, so that the check
  // afterwards can refuse it. O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return OsError::last();
  return checked_for_reading(fd, std::move(name));
}

Result<File> File::open_read_at(const Folder& folder, const std::string& name) {
  if (auto fault = injected_fault(FsOp::kOpenRead, name)) return *fault;
  int fd = ::openat(folder.native_handle(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return OsError::last();
  return checked_for_reading(fd, name);
}

Result<File> File::create_at(const Folder& folder, const std::string& name, uint32_t mode) {
  if (auto fault = injected_fault(FsOp::kCreate, name)) return *fault;
  // O_EXCL makes the existence check and the creation one step. The set-id and sticky bits are
  // dropped, so 04755 asks for 0755; a umask of 022 would turn 0666 into 0644.
  int fd = ::openat(folder.native_handle(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(mode & 0777));
  if (fd < 0) return OsError::last();
  return File(fd, name);
}

Result<Metadata> File::metadata() const { return stat_at(fd_, "", /*follow=*/true); }

// A short read is not the end, only a read of 0 is: if 10 bytes are wanted and the reads give 6, 3
// and 0, the result is 9. A failure after some bytes returns just the error, though the offset has
// moved on.
Result<size_t> File::read_full(char* buffer, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    if (auto fault = injected_fault(FsOp::kRead, name_)) return *fault;
    ssize_t n = ::read(fd_, buffer + filled, size - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return OsError::last();
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  return filled;
}

// Goes on after a partial write: if 4 of 10 bytes were taken, the next call starts at data + 4
// with 6 left. On failure, what was already written stays in the file.
Status File::write_all(const char* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    if (auto fault = injected_fault(FsOp::kWrite, name_)) return *fault;
    ssize_t n = ::write(fd_, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::from_errno();
    }
    written += static_cast<size_t>(n);
  }
  return {};
}

Status File::set_permissions(uint32_t permissions) {
  if (auto fault = injected_fault(FsOp::kSetPermissions, name_)) return *fault;
  if (::fchmod(fd_, permissions & 07777) != 0) return Status::from_errno();
  return {};
}

Status File::set_times(FileTicks accessed, FileTicks modified) {
  if (auto fault = injected_fault(FsOp::kSetTime, name_)) return *fault;
  auto times = both_times(accessed, modified);
  if (::futimens(fd_, times.data()) != 0) return Status::from_errno();
  return {};
}

Status File::close() {
  if (fd_ < 0) return {};
  // fd_ is cleared first so that the destructor does not close the number again, which by then may
  // belong to another file.
  int result = ::close(std::exchange(fd_, -1));
  // Linux releases the descriptor even when close reports EINTR.
  if (result != 0 && errno != EINTR) return Status::from_errno();
  return {};
}

// ---- ContentCopier -----------------------------------------------------------

Result<ContentCopier::Clone> ContentCopier::clone_whole() {
  int error = 0;
  // An injected error is sorted like a real one, so EXDEV from a hook gives kNotSupported, not a
  // failure.
  if (auto fault = injected_fault(FsOp::kClone, to_.name_)) {
    error = fault->code();
  } else {
    if (::ioctl(to_.native_handle(), FICLONE, from_.native_handle()) == 0) return Clone::kDone;
    error = errno;
  }
  // A full disk, an exhausted quota and an I/O error are returned as failures. The other codes
  // mean only that blocks cannot be shared, and the two results tell whether another pair of files
  // is worth trying.
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
      return OsError(error);
    case EOPNOTSUPP:
    case EXDEV:
    case ENOTTY:
    case ENOSYS:
      return Clone::kNotSupported;
    default:
      return Clone::kNotThese;  // such as differing file flags
  }
}

Result<uint64_t> ContentCopier::copy_chunk(uint64_t length) {
  // Repeats for EINTR only. Another error from the kernel clears kernel_copy_, and since nothing
  // sets it again, later chunks go straight to the buffer. An injected fault returns without that
  // fallback.
  while (kernel_copy_) {
    if (auto fault = injected_fault(FsOp::kWrite, to_.name_)) return *fault;
    // With null offsets the kernel uses and advances the files' own offsets, so the buffer can
    // take over exactly where this stopped. The length is capped because the count comes back as a
    // ssize_t; fewer bytes than asked for is normal, and copy_rest() asks again.
    ssize_t n = ::copy_file_range(from_.native_handle(), nullptr, to_.native_handle(), nullptr,
                                  static_cast<size_t>(std::min<uint64_t>(length, SSIZE_MAX)), 0);
    if (n >= 0) return static_cast<uint64_t>(n);
    if (errno == EINTR) continue;
    // Anything else is retried through the buffer, which also tells a read
    // failure from a write failure.
    kernel_copy_ = false;
  }
  return copy_chunk_by_buffer(length);
}

// ---- Changes by name ---------------------------------------------------------

Status rename_at(const Folder& folder, const std::string& from, const std::string& to) {
  if (auto fault = injected_fault(FsOp::kRename, from)) return *fault;
  if (::renameat(folder.native_handle(), from.c_str(), folder.native_handle(), to.c_str()) != 0) {
    return Status::from_errno();
  }
  return {};
}

Status rename_noreplace_at(const Folder& folder, const std::string& from, const std::string& to) {
  if (auto fault = injected_fault(FsOp::kRename, from)) return *fault;
  const int fd = folder.native_handle();
  if (::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL and ENOSYS are taken to mean that the flag or the call is not supported. Other errors,
  // EEXIST among them, are the answer.
  if (errno != EINVAL && errno != ENOSYS) return Status::from_errno();
  // The file system cannot refuse by itself: look first.
  auto existing = folder.child_metadata(to);
  if (existing.ok()) return OsError(EEXIST);
  // Only a clear not-found lets the rename go on; after another error the name might be taken.
  if (!existing.error().is_not_found()) return existing.error();
  if (::renameat(fd, from.c_str(), fd, to.c_str()) != 0) return Status::from_errno();
  return {};
}

Status remove_file_at(const Folder& folder, const std::string& name) {
  if (auto fault = injected_fault(FsOp::kRemoveFile, name)) return *fault;
  // With no flags this fails on a folder, which has to go through remove_folder_at().
  if (::unlinkat(folder.native_handle(), name.c_str(), 0) != 0) return Status::from_errno();
  return {};
}

Status remove_folder_at(const Folder& folder, const std::string& name) {
  if (auto fault = injected_fault(FsOp::kRemoveFolder, name)) return *fault;
  if (::unlinkat(folder.native_handle(), name.c_str(), AT_REMOVEDIR) != 0) {
    return Status::from_errno();
  }
  return {};
}

Status make_writable_at(const Folder& folder, const std::string& name) {
  if (auto fault = injected_fault(FsOp::kMakeWritable, name)) return *fault;
  auto meta = folder.child_metadata(name);
  if (!meta.ok()) return meta.error();
  if (meta->is_link()) return OsError(EOPNOTSUPP);
  // Adds a single bit: 0444 becomes 0644, and a folder's 0555 becomes 0755.
  return chmod_nofollow(folder.native_handle(), name.c_str(), meta->permissions | S_IWUSR);
}

Status set_times_at(const Folder& folder, const std::string& name, FileTicks accessed, FileTicks modified) {
  if (auto fault = injected_fault(FsOp::kSetTime, name)) return *fault;
  auto times = both_times(accessed, modified);
  if (::utimensat(folder.native_handle(), name.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0) {
    return Status::from_errno();
  }
  return {};
}

uint32_t creation_mask() {
  // /proc tells it without the set-and-restore of umask(), which would
  // race with files created meanwhile on other threads. Unknown counts as
  // masking everything, so callers always set the mode themselves.
  static const uint32_t mask = [] {
    uint32_t value = 0777;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[256];
      while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned parsed = 0;
        // The blank in the format also matches a tab, and %o reads octal digits, so a value of
        // 0022 gives 022. Other lines do not match and leave value alone.
        if (std::sscanf(line, "Umask: %o", &parsed) == 1) {
          value = parsed & 0777;
          break;
        }
      }
      std::fclose(f);
    }
    return value;
  }();
  return mask;
}

Status flush_file_system(const std::string& path) {
  // The name is found as in File::open_read: "/mnt/usb" gives "usb", and a path without a slash is
  // used whole.
  if (auto fault = injected_fault(FsOp::kFlush, std::string_view(path).substr(path.rfind('/') + 1))) return *fault;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Status::from_errno();
  // The descriptor merely tells syncfs which file system to flush, so opening it for reading is
  // enough.
  int result = ::syncfs(fd);
  // Saved before close, which may overwrite errno.
  int error = errno;
  ::close(fd);
  if (result != 0) return OsError(error);
  return {};
}

}  // namespace vellamir::fs
