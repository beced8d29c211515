/*
 * Answers the path-based metadata queries through stat_at(), which the three lookups call from the
 * working directory with different follow and fresh flags.
 */
#include "fsutil/metadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "fsutil/stat_posix.h"

namespace vellamir::fs {

// The mask drops file-type bits, so a full st_mode may be passed in: 0100444 becomes 0644.
uint32_t with_owner_write(uint32_t permissions) { return (permissions | S_IWUSR) & 07777; }

Result<Metadata> symlink_metadata(const std::string& path) { return stat_at(AT_FDCWD, path.c_str(), /*follow=*/false); }

Result<Metadata> metadata(const std::string& path) { return stat_at(AT_FDCWD, path.c_str(), /*follow=*/true); }

Result<Metadata> metadata_fresh(const std::string& path) {
  return stat_at(AT_FDCWD, path.c_str(), /*follow=*/true, /*fresh=*/true);
}

}  // namespace vellamir::fs
