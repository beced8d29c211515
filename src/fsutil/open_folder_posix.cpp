#include "fsutil/open_folder_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fsutil/stat_posix.h"

namespace vellamir::fs {

int open_folder_nofollow_at(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    int error = errno;
    if (error == ENOTDIR) {  // Linux says ENOTDIR for a link opened with O_DIRECTORY
      auto meta = stat_at(parent, name, /*follow=*/false);
      if (meta.ok() && meta->is_link()) error = ELOOP;
    }
    errno = error;
    return -1;
  }
  auto self = stat_at(fd, "", /*follow=*/false);
  if (!self.ok() || self->is_link()) {  // a mount root counts as a link
    int error = self.ok() ? ELOOP : self.error().code();
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace vellamir::fs
