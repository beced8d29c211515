/*
 * Reads folders with raw getdents64 calls and looks entries up relative to a descriptor already
 * held. A Dir owns its descriptor; a move hands it over and leaves -1 behind, which the destructor
 * takes as nothing to close. An entry whose metadata cannot be read is still listed with its
 * error, while a failed folder read ends the listing.
 */
#include "fsutil/dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fsutil/stat_posix.h"

namespace vellamir::fs {

namespace {

constexpr int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

}  // namespace

Dir::Dir(Dir&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

Dir& Dir::operator=(Dir&& other) noexcept {
  // Without this check a self-move would close the descriptor it is about to keep.
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Dir::~Dir() {
  if (handle_ >= 0) ::close(handle_);
}

Result<Dir> Dir::open(const std::string& path) {
  int fd = ::open(path.c_str(), kOpenDirFlags);
  if (fd < 0) return OsError::last();
  return Dir(fd);
}

Result<Dir> Dir::open_child(const std::string& name) const {
  int fd = ::openat(handle_, name.c_str(), kOpenDirFlags | O_NOFOLLOW);
  if (fd < 0) return OsError::last();
  // Owned from here on, so both refusals below close the descriptor.
  Dir child(fd);
  // A mount root counts as a link: never walked into.
  auto self = stat_at(fd, "", /*follow=*/false);
  if (!self.ok()) return self.error();
  if (self->is_link()) return OsError(ELOOP);
  return child;
}

// Appends to `out` without clearing it; entries gathered before a failed read stay there.
Status Dir::list(std::vector<DirEntry>& out) const {
  // A private descriptor: getdents advances the file offset.
  int fd = ::openat(handle_, ".", kOpenDirFlags);
  if (fd < 0) return Status::from_errno();
  alignas(8) char buffer[64 * 1024];
  Status status;
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n < 0) {
      // Taken before the close below, which may change errno.
      status = Status::from_errno();
      break;
    }
    if (n == 0) break;
    // Records vary in length: d_reclen leads from one to the next, and n, not the buffer's size,
    // marks the end.
    for (long offset = 0; offset < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(buffer + offset);
      offset += d->d_reclen;
      if (is_dot_or_dotdot(d->d_name)) continue;
      DirEntry entry;
      entry.name = d->d_name;
      auto meta = stat_at(handle_, d->d_name, /*follow=*/false);
      if (meta.ok()) {
        entry.meta = meta.value();
      } else {
        entry.error = meta.error();
      }
      out.push_back(std::move(entry));
    }
  }
  ::close(fd);
  return status;
}

Result<Metadata> Dir::child_metadata(const std::string& name) const {
  return stat_at(handle_, name.c_str(), /*follow=*/false);
}

}  // namespace vellamir::fs
