// A real drive for a test: a small file system made in an image file,
// attached to a loop device and mounted with the driver a user's machine
// uses for it (FUSE drivers for exFAT, FAT32 and NTFS; the kernel's for
// ext4, btrfs and xfs). It is unmounted and detached when the object goes,
// also when the test fails; what a killed test left behind is released
// when the next drive is made.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace vellamir::testing {

enum class DriveType { kExfat, kFat32, kNtfs, kExt4, kBtrfs, kXfs };

// "exFAT", "FAT32", "NTFS", "ext4", "btrfs", "xfs".
const char* drive_type_name(DriveType type);
// Whether the drive's driver runs in a process of its own (FUSE), so that
// it can be pulled out by ending that process.
bool is_fuse_drive(DriveType type);

class DriveImage {
 public:
  // The mounted drive, or why this machine cannot make it (not root, no
  // loop devices or /dev/fuse, a program missing): one line for the skip.
  static Result<std::unique_ptr<DriveImage>, std::string> make(DriveType type);

  ~DriveImage();
  DriveImage(const DriveImage&) = delete;
  DriveImage& operator=(const DriveImage&) = delete;

  DriveType type() const { return type_; }
  // The folder the drive is mounted on.
  const std::string& mount_point() const { return mount_point_; }

  // FUSE drives only: ends the driver at once, the way a drive pulled out
  // looks to the programs using it (every call answers "Transport endpoint
  // is not connected"). Returns an error message, or "" when done.
  std::string pull_out();
  // Mounts the image again after pull_out, as the driver left it. Returns
  // an error message, or "" when done.
  std::string plug_in();

 private:
  DriveImage(DriveType type, std::string folder);
  std::string attach_and_mount();
  std::string mount();
  void release();

  DriveType type_;
  std::string folder_;  // holds the image and the mount point
  std::string image_;
  std::string mount_point_;
  std::string device_;  // the loop device
  bool mounted_ = false;
};

}  // namespace vellamir::testing
