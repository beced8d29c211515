/*
 * Reads, replaces, copies and renames whole files with POSIX calls plus Linux's copy_file_range
 * and renameat2. Reads and copies both enter through open_regular_file and so refuse the same
 * sources. A replacement is built in a temporary file in the target's folder and then renamed,
 * while a copy writes straight into a name it has just created. Errors travel as errno values,
 * which have to be picked up before another call changes them.
 */
#include "fsutil/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "fsutil/atomic_write_steps.h"
#include "fsutil/paths.h"

namespace vellamir::fs {

namespace {

// Closes a descriptor once; the owner may close earlier to see the error.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int close() {
    int rc = fd_ >= 0 ? ::close(fd_) : 0;
    // Cleared whatever ::close returned, so a later call or the destructor cannot close a number
    // that another open has since been given.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Opens a regular file for reading, or returns -1 with the refusal in
// `error`. The open itself must not wait: a pipe without a writer would
// block it forever.
int open_regular_file(const std::string& path, struct stat& st, int& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  error = errno;
  if (fd < 0) return -1;
  int refusal = 0;
  if (::fstat(fd, &st) != 0)
    refusal = errno;
  else if (S_ISDIR(st.st_mode))
    refusal = EISDIR;
  else if (!S_ISREG(st.st_mode))
    refusal = OsError::kNotRegularFile;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    refusal = errno;
  // The reason was saved before this close, which may change errno.
  if (refusal != 0) {
    ::close(fd);
    error = refusal;
    return -1;
  }
  return fd;
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::from_errno();
    }
    // A write may take only part: if 4096 of 10000 bytes went out, 5904 are left for the next
    // turn.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// A new temporary file beside `path`; never an existing name.
int create_temp(const std::string& path, std::string& temp_path) {
  // Shared by all threads; the process id in the stem keeps processes apart. For "d/s.json" in
  // process 42 the first name is "d/.s.json.tmp-42-0", and a leftover of that name just moves the
  // loop on to the next number.
  static std::atomic<uint64_t> counter{0};
  std::string stem = join(folder_of(path), "." + file_name(path) + ".tmp-" + std::to_string(::getpid()) + "-");
  for (;;) {
    temp_path = stem + std::to_string(counter.fetch_add(1));
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// The rename is an entry in the folder, so syncing the file alone does not cover it.
Status sync_folder(const std::string& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Status::from_errno();
  // Some file systems cannot flush a folder; the rename is done either way.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return Status::from_errno();
  return {};
}

// Lets the kernel copy up to 1 GiB a call and switches for good to read and write when that is not
// supported, for example across file systems (EXDEV). Null offsets make the kernel advance both
// descriptors, so the fallback carries on from the right place.
Status copy_content(int from, int to) {
  bool use_range = true;
  char buffer[64 * 1024];
  for (;;) {
    if (use_range) {
      ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return Status::from_errno();
      use_range = false;  // nothing was copied by the failed call
    }
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::from_errno();
    }
    if (n == 0) return {};
    if (Status s = write_all(to, std::string_view(buffer, static_cast<size_t>(n))); !s) return s;
  }
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
  struct stat st {};
  int error = 0;
  Fd fd(open_regular_file(path, st, error));
  if (!fd.valid()) return OsError(error);
  std::string content;
  // The size only spares reallocations; the loop reads to the end even if the file has grown since
  // fstat.
  content.reserve(static_cast<size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return OsError::last();
    }
    if (n == 0) return content;
    content.append(buffer, static_cast<size_t>(n));
  }
}

Status write_file_atomically(const std::string& path, std::string_view content, const WriteFaults& faults) {
  std::string temp_path;
  if (Status s = fault_at(faults, WriteStep::kCreateTemp); !s) return s;
  Fd fd(create_temp(path, temp_path));
  if (!fd.valid()) return Status::from_errno();

  // `status` is built before this runs, so the close and unlink cannot disturb its error.
  auto fail = [&](Status status) {
    fd.close();
    ::unlink(temp_path.c_str());
    return status;
  };
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd.get(), old.st_mode & 07777);

  Status s = fault_at(faults, WriteStep::kWriteContent);
  if (s) s = write_all(fd.get(), content);
  if (!s) return fail(s);
  s = fault_at(faults, WriteStep::kSyncFile);
  // Must precede the rename, or a power loss could leave the new name on a file whose content
  // never reached the disk.
  if (s && ::fsync(fd.get()) != 0) s = Status::from_errno();
  if (!s) return fail(s);
  s = fault_at(faults, WriteStep::kCloseFile);
  if (!s) return fail(s);
  // Closing can report a late write error, so it is checked while the old file is still in place.
  if (fd.close() != 0) return fail(Status::from_errno());
  s = fault_at(faults, WriteStep::kRename);
  if (s && ::rename(temp_path.c_str(), path.c_str()) != 0) s = Status::from_errno();
  if (!s) return fail(s);
  // The temporary name no longer exists here, so errors skip `fail`: the new content is in place
  // but may not survive a power loss.
  s = fault_at(faults, WriteStep::kSyncFolder);
  if (!s) return s;
  return sync_folder(folder_of(path));
}

Status create_folders(const std::string& path, uint32_t mode) {
  // The folder itself is tried first and parents only on ENOENT. With just "a" present, "a/b/c"
  // fails, the recursion makes "a/b", and the second mkdir succeeds.
  if (::mkdir(path.c_str(), mode) == 0) return {};
  int error = errno;
  if (error == EEXIST) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return Status(OsError(error));
  }
  if (error != ENOENT) return Status(OsError(error));
  std::string up = parent(path);
  // Ends the climb where parent() has nothing higher to give.
  if (up.empty() || up == path) return Status(OsError(error));
  if (Status s = create_folders(up, mode); !s) return s;
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return {};
  return Status::from_errno();
}

Status copy_to_new_file(const std::string& from, const std::string& to) {
  struct stat st {};
  int error = 0;
  Fd in(open_regular_file(from, st, error));
  if (!in.valid()) return Status(OsError(error));
  // O_EXCL with O_CREAT also refuses a dangling link instead of following it.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out.valid()) return Status::from_errno();

  Status s = copy_content(in.get(), out.get());
  if (s && ::fchmod(out.get(), st.st_mode & 07777) != 0) s = Status::from_errno();
  // Set after the content, because writing moves the last-write time. UTIME_OMIT leaves the access
  // time alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (s && ::futimens(out.get(), times) != 0) s = Status::from_errno();
  if (s && out.close() != 0) s = Status::from_errno();
  if (!s) {
    out.close();
    ::unlink(to.c_str());
  }
  return s;
}

Status rename_to_new_name(const std::string& from, const std::string& to) {
  // Check and rename are one step in the kernel here; only a missing call or flag leads to the
  // fallback.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return Status::from_errno();
  // The file system cannot refuse to replace: check, then rename.
  struct stat st {};
  // lstat also sees a dangling link, which stat would report as missing.
  if (::lstat(to.c_str(), &st) == 0) return Status(OsError(EEXIST));
  if (::rename(from.c_str(), to.c_str()) != 0) return Status::from_errno();
  return {};
}

}  // namespace vellamir::fs
