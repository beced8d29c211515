// What the file system says about one entry.
#pragma once

#include <cstdint>
#include <string>

#include "fsutil/result.h"

namespace vellamir::fs {

// A link is anything the program must never follow: a symbolic link, or a
// folder that is the root of another mount (the Windows junction and mount
// point have the same meaning).
enum class EntryKind : uint8_t { kFile, kFolder, kLink };

// Last-write times are 100 ns ticks since 1601-01-01 UTC on every platform.
using FileTicks = int64_t;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kUnixEpochInTicks = 11'644'473'600LL * kTicksPerSecond;

struct Metadata {
  EntryKind kind = EntryKind::kFile;
  uint64_t size = 0;       // bytes; 0 for folders and links
  FileTicks modified = 0;  // last-write time
  FileTicks accessed = 0;  // last-access time
  bool read_only = false;  // the owner may not write
  // The permission bits, mode & 07777; on Windows the attribute word.
  uint32_t permissions = 0;

  bool is_file() const { return kind == EntryKind::kFile; }
  bool is_folder() const { return kind == EntryKind::kFolder; }
  bool is_link() const { return kind == EntryKind::kLink; }
};

// Metadata of the entry itself; a link is reported as a link.
Result<Metadata> symlink_metadata(const std::string& path);
// Metadata after following links; only the mount-root test still applies
// to the final entry, so a followed mount root reads as a folder.
Result<Metadata> metadata(const std::string& path);
// The same, asked of the drive itself rather than the kernel's cache (a
// FUSE driver that has gone is only noticed so).
Result<Metadata> metadata_fresh(const std::string& path);

// The permissions with the owner's right to write added (POSIX: the
// owner-write bit; Windows: the read-only attribute cleared).
uint32_t with_owner_write(uint32_t permissions);

FileTicks ticks_from_unix(int64_t seconds, uint32_t nanoseconds);
void unix_from_ticks(FileTicks ticks, int64_t& seconds, uint32_t& nanoseconds);

}  // namespace vellamir::fs
