/*
 * Opens folders by descriptor without following links, and lists, inspects and creates entries
 * relative to that descriptor. open_beneath() first asks the kernel to resolve the whole relative
 * path in one openat2 call; if that call turns out to be unavailable, a process-wide flag sends
 * this and later calls to a walk of one component at a time. Both ways report a link or a crossed
 * mount as ELOOP. A Folder owns its descriptor, and moving from it leaves -1 behind so that it is
 * closed once.
 */
#include "fsutil/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fsutil/fault_injection.h"
#include "fsutil/open_folder_posix.h"
#include "fsutil/stat_posix.h"

namespace vellamir::fs {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// openat2 may be missing (old kernel) or filtered (container sandboxes);
// then each component is opened on its own.
std::atomic<bool> g_openat2_usable{true};

bool is_dot_or_dotdot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// One component, not followed; a link or a mount root reads as ELOOP.
int open_component(int parent, const std::string& name) { return open_folder_nofollow_at(parent, name.c_str()); }

// Opens each child from its parent, then closes the parent. In "a//b/." the empty part and the dot
// are skipped, so a and then b are opened. Returns -1 with errno set on failure.
int open_by_components(int base, std::string_view relative) {
  // A descriptor of its own, so the loop can close current without touching the caller's base. An
  // empty path returns it unchanged.
  int current = ::openat(base, ".", kFolderFlags);
  if (current < 0) return -1;
  size_t i = 0;
  while (i < relative.size()) {
    size_t end = relative.find('/', i);
    if (end == std::string_view::npos) end = relative.size();
    std::string name(relative.substr(i, end - i));
    i = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      ::close(current);
      errno = ELOOP;
      return -1;
    }
    int next = open_component(current, name);
    // close() may change errno, so the code from the open is kept and put back.
    int error = errno;
    ::close(current);
    if (next < 0) {
      errno = error;
      return -1;
    }
    current = next;
  }
  return current;
}

int open_by_openat2(int base, std::string_view relative) {
  struct open_how how;
  // The kernel rejects a nonzero mode when nothing is to be created, so the fields not set below
  // must be zero.
  std::memset(&how, 0, sizeof how);
  how.flags = kFolderFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  std::string path = relative.empty() ? std::string(".") : std::string(relative);
  // Attempts 0 to 15 may retry, so the call is made 17 times at most.
  for (int attempt = 0;; ++attempt) {
    long fd = ::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // A rename racing the lookup asks for a retry; under a storm of them
    // the component walk takes over.
    if ((errno == EAGAIN || errno == EINTR) && attempt < 16) continue;
    if (errno == EAGAIN) return open_by_components(base, relative);
    if (errno == EXDEV) errno = ELOOP;  // a mount crossed: a link by our rules
    return -1;
  }
}

EntryKind kind_from_type(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      return EntryKind::kLink;
    // Sockets, pipes and devices count as files too. DT_UNKNOWN would end up here as well, so
    // list() settles it beforehand.
    default:
      return EntryKind::kFile;
  }
}

}  // namespace

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

void Folder::use_openat2_for_testing(bool use) { g_openat2_usable.store(use); }

Result<Folder> Folder::open_nofollow(const std::string& path) {
  int fd = ::open(path.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) {
    int error = errno;
    // With O_DIRECTORY and O_NOFOLLOW together, Linux gives ENOTDIR for a link as well as for a
    // plain file; a look at the path itself tells them apart.
    if (error == ENOTDIR) {
      auto meta = stat_at(AT_FDCWD, path.c_str(), /*follow=*/false);
      if (meta.ok() && meta->is_link()) error = ELOOP;
    }
    return OsError(error);
  }
  return Folder(fd);
}

Result<Folder> Folder::open_beneath(std::string_view relative) const {
  if (g_openat2_usable.load(std::memory_order_relaxed)) {
    int fd = open_by_openat2(fd_, relative);
    if (fd >= 0) return Folder(fd);
    // These two codes are taken to mean that the call itself is unavailable; others concern this
    // path and go back to the caller.
    if (errno != ENOSYS && errno != EPERM) return OsError::last();
    // Relaxed order is enough: the flag guards no other data, and a thread that still reads true
    // just makes one more refused call.
    g_openat2_usable.store(false, std::memory_order_relaxed);
  }
  int fd = open_by_components(fd_, relative);
  if (fd < 0) return OsError::last();
  return Folder(fd);
}

// Appends to out without clearing it; entries read before a failure stay there.
Status Folder::list(std::vector<FolderEntry>& out) const {
  // A private descriptor: reading entries moves the file offset.
  int fd = ::openat(fd_, ".", kFolderFlags);
  if (fd < 0) return Status::from_errno();
  alignas(8) char buffer[32 * 1024];
  Status status;
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n < 0) {
      status = Status::from_errno();
      break;
    }
    if (n == 0) break;
    for (long offset = 0; offset < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(buffer + offset);
      // Moving on before the checks below keeps a continue from reading the same record again.
      offset += d->d_reclen;
      if (is_dot_or_dotdot(d->d_name)) continue;
      FolderEntry entry;
      entry.name = d->d_name;
      if (d->d_type == DT_UNKNOWN) {
        auto meta = stat_at(fd_, d->d_name, /*follow=*/false);
        if (!meta.ok()) {
          // The entry vanished after the listing read it, so it is left out instead of failing the
          // whole list.
          if (meta.error().is_not_found()) continue;
          ::close(fd);
          return meta.error();
        }
        entry.kind = meta->kind;
      } else {
        entry.kind = kind_from_type(d->d_type);
      }
      out.push_back(std::move(entry));
    }
  }
  ::close(fd);
  return status;
}

Result<Metadata> Folder::child_metadata(const std::string& name) const {
  return stat_at(fd_, name.c_str(), /*follow=*/false);
}

Result<Metadata> Folder::child_metadata_fresh(const std::string& name) const {
  return stat_at(fd_, name.c_str(), /*follow=*/false, /*fresh=*/true);
}

bool Folder::has_default_acl() const {
  if (::fgetxattr(fd_, "system.posix_acl_default", nullptr, 0) >= 0) return true;
  // Says no only for a missing attribute or a file system without support; another failure, such
  // as EACCES, counts as yes.
  return errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP;
}

Status Folder::make_folder(const std::string& name) const {
  if (auto fault = injected_fault(FsOp::kMakeFolder, name)) return *fault;
  // The process umask narrows 0777, or the folder's default ACL does where there is one.
  if (::mkdirat(fd_, name.c_str(), 0777) != 0) return Status::from_errno();
  return {};
}

}  // namespace vellamir::fs
