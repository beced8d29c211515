/*
 * Tells which kind of file system holds a path by asking one source after another. drive_kind()
 * climbs to the nearest path it can examine and maps the type number from statfs. FUSE mounts
 * share one number, so for them kind_of_fuse_mount() finds the mount by its device number and
 * tries the subtype, then udev's record, then the first sector. A helper that learns nothing
 * returns kOther, which leads on to the next source or becomes the answer.
 */
#include "fsutil/drive_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "fsutil/paths.h"

namespace vellamir::fs {

namespace {

constexpr unsigned long kFatMagic = 0x4d44;        // vfat, msdos
constexpr unsigned long kExfatMagic = 0x2011BAB0;  // the kernel's exfat
constexpr unsigned long kNtfsMagic = 0x5346544e;   // the old kernel ntfs
constexpr unsigned long kNtfs3Magic = 0x7366746e;  // ntfs3
constexpr unsigned long kFuseMagic = 0x65735546;   // fuse and fuseblk

// Takes both FUSE subtypes and udev's type names. The match is exact, so an upper-case name gives
// kOther.
DriveKind kind_of_name(std::string_view type) {
  if (type == "exfat" || type == "exfat-fuse") return DriveKind::kExfat;
  if (type == "vfat" || type == "fat" || type == "fat32" || type == "fat16" || type == "fat12" || type == "msdos" ||
      type == "fusefat")
    return DriveKind::kFat;
  if (type == "ntfs" || type == "ntfs-3g" || type == "lowntfs-3g" || type == "ntfs3") return DriveKind::kNtfs;
  return DriveKind::kOther;
}

// The drive's type as udev found it when the device appeared.
DriveKind kind_from_udev(dev_t device) {
  // Device 8:17 is looked up as "b8:17". If the file cannot be opened, the loop ends at once and
  // the result is kOther.
  std::ifstream data("/run/udev/data/b" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  std::string line;
  while (std::getline(data, line)) {
    constexpr std::string_view kKey = "E:ID_FS_TYPE=";
    // "E:ID_FS_TYPE=vfat" leaves "vfat", which gives kFat.
    if (line.compare(0, kKey.size(), kKey) == 0) return kind_of_name(std::string_view(line).substr(kKey.size()));
  }
  return DriveKind::kOther;
}

// The signatures in a drive's first sector (readable by root, or by
// members of the disk group).
DriveKind kind_from_boot_sector(const std::string& device) {
  int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return DriveKind::kOther;
  char sector[512];
  ssize_t n = ::pread(fd, sector, sizeof sector, 0);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof sector)) return DriveKind::kOther;
  auto at = [&](size_t offset, std::string_view text) {
    return std::memcmp(sector + offset, text.data(), text.size()) == 0;
  };
  // The blanks are part of the match: these fields are padded to eight characters.
  if (at(3, "EXFAT   ")) return DriveKind::kExfat;
  if (at(3, "NTFS    ")) return DriveKind::kNtfs;
  if (at(82, "FAT32   ") || at(54, "FAT12   ") || at(54, "FAT16   ") || at(54, "FAT     ")) return DriveKind::kFat;
  return DriveKind::kOther;
}

// mountinfo writes blanks and backslashes in octal (\040).
std::string unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      // For \040 this is (0 << 6) | (4 << 3) | 0 = 32, a blank.
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

DriveKind kind_of_fuse_mount(dev_t device) {
  std::ifstream mounts("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    // The number of optional fields varies, so the separator is searched for rather than counted
    // to. Blanks inside paths are written as \040, so a path cannot be mistaken for it.
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    std::string type, source;
    tail >> type >> source;
    // "fuse.fusefat", "fuseblk.exfat": the subtype names the driver.
    const size_t dot = type.find('.');
    if (dot != std::string::npos) {
      DriveKind kind = kind_of_name(std::string_view(type).substr(dot + 1));
      if (kind != DriveKind::kOther) return kind;
    }
    // A plain fuse mount has no block device that udev or a first sector could describe, so
    // "fuse.sshfs" ends here. An unknown fuseblk subtype goes on.
    if (type.compare(0, 7, "fuseblk") != 0) return DriveKind::kOther;
    DriveKind kind = kind_from_udev(device);
    if (kind != DriveKind::kOther) return kind;
    return kind_from_boot_sector(unescape(source));
  }
  return DriveKind::kOther;
}

}  // namespace

DriveKind drive_kind(const std::string& path) {
  std::string existing = path;
  struct stat st;
  // Any failure of stat moves one level up, not just a missing entry. Afterwards st describes the
  // path that was found, and its st_dev identifies the mount in the FUSE case.
  while (::stat(existing.c_str(), &st) != 0) {
    std::string up = parent(existing);
    // At the top there is no parent, or it is the path itself; without this test the loop would
    // not end.
    if (up.empty() || up == existing) return DriveKind::kOther;
    existing = up;
  }
  struct statfs fs_info;
  if (::statfs(existing.c_str(), &fs_info) != 0) return DriveKind::kOther;
  switch (static_cast<unsigned long>(fs_info.f_type)) {
    case kFatMagic:
      return DriveKind::kFat;
    case kExfatMagic:
      return DriveKind::kExfat;
    case kNtfsMagic:
    case kNtfs3Magic:
      return DriveKind::kNtfs;
    case kFuseMagic:
      return kind_of_fuse_mount(st.st_dev);
    default:
      return DriveKind::kOther;
  }
}

}  // namespace vellamir::fs
