/*
 * Mounts the tmpfs on construction and unmounts it on destruction, but only if its own mount
 * succeeded.
 */
#include "testing/scoped_tmpfs.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vellamir::testing {

ScopedTmpfs::ScopedTmpfs(const std::string& path, const std::string& size) : path_(path) {
  ::mkdir(path.c_str(), 0755);
  std::string options = "size=" + size;
  mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!mounted_) error_ = std::strerror(errno);
}

ScopedTmpfs::~ScopedTmpfs() {
  // MNT_DETACH detaches the mount even while files in it are still open.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace vellamir::testing
