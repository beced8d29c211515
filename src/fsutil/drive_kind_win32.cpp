/*
 * Finds the root of the volume that holds the path, then matches the file system name that volume
 * reports. The match is exact, and a failed call or another name, such as ReFS, gives kOther.
 */
#include "fsutil/drive_kind.h"

#include <windows.h>

#include "fsutil/handles_win32.h"

namespace vellamir::fs {

// The volume's file system as Windows names it.
DriveKind drive_kind(const std::string& path) {
  wchar_t volume[MAX_PATH + 1];
  if (!GetVolumePathNameW(win32::long_path(path).c_str(), volume, MAX_PATH + 1)) return DriveKind::kOther;
  wchar_t name[MAX_PATH + 1];
  if (!GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)) {
    return DriveKind::kOther;
  }
  std::wstring type = name;
  if (type == L"NTFS") return DriveKind::kNtfs;
  if (type == L"exFAT") return DriveKind::kExfat;
  if (type == L"FAT32" || type == L"FAT" || type == L"FAT16" || type == L"FAT12") return DriveKind::kFat;
  return DriveKind::kOther;
}

}  // namespace vellamir::fs
