/*
 * Thin wrappers over single system calls; those that read an entry or set its times do not follow
 * a link, so they act on the link itself and not on its target.
 */
#include "testing/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace vellamir::testing {

bool set_mode(const std::string& path, uint32_t mode) { return ::chmod(path.c_str(), mode) == 0; }

uint32_t mode_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0xffffffff;
  // Drops the file type and keeps the permission bits with setuid, setgid and sticky: 0100644
  // becomes 0644.
  return st.st_mode & 07777;
}

int64_t mtime_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

bool set_times(const std::string& path, int64_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool make_pipe(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool is_pipe(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

std::string set_default_acl_without_others(const std::string& folder) {
  // The kernel's xattr form of a POSIX ACL.
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  // Handed to the kernel as raw bytes, 4 for the version and 3 times 8 for the entries, 28 without
  // padding, so the widths and order of the fields must stay.
  struct {
    uint32_t version = 2;
    Entry entries[3] = {{0x01, 7, 0xffffffff}, {0x04, 5, 0xffffffff}, {0x20, 0, 0xffffffff}};
  } acl;
  if (::setxattr(folder.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) == 0) return "";
  return std::strerror(errno);
}

}  // namespace vellamir::testing
