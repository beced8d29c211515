// Which kind of file system holds a folder, as far as names go: the file
// systems of Windows drives (FAT, exFAT, NTFS) cannot hold some names that
// Linux file systems accept, and compare names by upper-casing them.
#pragma once

#include <cstdint>
#include <string>

namespace vellamir::fs {

enum class DriveKind : uint8_t { kOther, kFat, kExfat, kNtfs };

// The kind of the file system holding `path`, or holding the nearest
// folder above it that exists. Kernel drivers are told by the file
// system's type; FUSE drivers (exfat-fuse, ntfs-3g, fusefat) by the mount's
// subtype, or by the drive's own type as udev or its first sector tells
// it. kOther when it cannot be told.
DriveKind drive_kind(const std::string& path);

}  // namespace vellamir::fs
