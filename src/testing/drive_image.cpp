/*
 * Makes, breaks and clears away a mounted file system by running command-line tools, driven by a
 * table with one row for a drive type. make checks that the machine has what the row needs, clears
 * the folders of dead processes once, then creates a folder, and attach_and_mount goes from image
 * to file system to loop device to mount. pull_out kills the driver and leaves the dead mount in
 * place for plug_in, which needs the loop device still attached. release takes the steps back in
 * reverse, also when make fails half-way.
 */
#include "testing/drive_image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "fsutil/process.h"

namespace vellamir::testing {

namespace stdfs = std::filesystem;

namespace {

// The first word of mkfs and of mount must be the program's name: make looks both up before it
// creates anything and names them in its message.
struct Recipe {
  const char* name;
  bool fuse;
  uint64_t mib;                    // the image's size
  std::vector<std::string> mkfs;   // the image's path is added
  std::vector<std::string> mount;  // the device and the mount point are added
};

// Sizes are the smallest each mkfs accepts, or a little more: the images
// are sparse, and a test writes a few megabytes.
const Recipe& recipe(DriveType type) {
  static const Recipe exfat{"exFAT", true, 48, {"mkfs.exfat"}, {"mount.exfat-fuse"}};
  static const Recipe fat32{"FAT32", true, 300, {"mkfs.vfat", "-F", "32"}, {"fusefat", "-o", "rw+"}};
  static const Recipe ntfs{"NTFS", true, 48, {"mkntfs", "-F", "-Q", "-q"}, {"ntfs-3g", "-o", "windows_names"}};
  static const Recipe ext4{"ext4", false, 48, {"mkfs.ext4", "-q", "-F"}, {"mount"}};
  static const Recipe btrfs{"btrfs", false, 128, {"mkfs.btrfs", "-q"}, {"mount"}};
  static const Recipe xfs{"xfs", false, 300, {"mkfs.xfs", "-q"}, {"mount"}};
  switch (type) {
    case DriveType::kExfat:
      return exfat;
    case DriveType::kFat32:
      return fat32;
    case DriveType::kNtfs:
      return ntfs;
    case DriveType::kExt4:
      return ext4;
    case DriveType::kBtrfs:
      return btrfs;
    case DriveType::kXfs:
      return xfs;
  }
  std::abort();
}

// Programs live in sbin folders that a CI environment's PATH may lack.
std::string find_tool(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream split(dirs);
  std::string dir;
  while (std::getline(split, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs a tool to its end; "" when it succeeded, else what it said.
std::string run(std::vector<std::string> words, std::string* out = nullptr) {
  const std::string program = find_tool(words[0]);
  if (program.empty()) return words[0] + " is not installed";
  words.erase(words.begin());
  auto done = fs::run_captured(program, words);
  if (!done.ok()) return program + ": " + done.error().text();
  if (out != nullptr) *out = done->out;
  if (done->ending != fs::ProcessOutput::Ending::kExited || done->code != 0) {
    return program + " failed (" + std::to_string(done->code) + "): " + done->err + done->out;
  }
  return "";
}

stdfs::path drives_base() { return stdfs::temp_directory_path() / "vellamir-drives"; }

bool process_alive(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  // A zombie (its parent, often the container's first process, may never
  // reap it) has ended as far as the drive is concerned.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The line reads like `4711 (na) me) Z 1`. The name may hold spaces and brackets, so only the
  // last `)` surely ends it, and the state letter stands two places further on. A line that could
  // not be read counts as alive.
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// The loop devices whose image lies in `folder`.
std::vector<std::string> loops_backed_by(const std::string& folder) {
  std::vector<std::string> devices;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator("/sys/block", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("loop", 0) != 0) continue;
    std::ifstream backing(entry.path() / "loop" / "backing_file");
    std::string file;
    // The slash keeps folder `4711-1` from matching an image in `4711-10`.
    if (std::getline(backing, file) && file.rfind(folder + "/", 0) == 0) devices.push_back("/dev/" + name);
  }
  return devices;
}

// Drives of test processes that were killed: their mounts and loop
// devices would otherwise stay until the machine restarts.
void release_stale_drives() {
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(drives_base(), ec)) {
    const std::string name = entry.path().filename().string();
    // atoi stops at the dash, so `4711-0` gives 4711; a name with no leading number gives 0 and is
    // left alone.
    const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str()));
    if (owner <= 0 || owner == ::getpid() || process_alive(owner)) continue;
    const std::string folder = entry.path().string();
    (void)run({"umount", "-l", folder + "/mnt"});
    // The unmount has to come before this and before remove_all, which would otherwise walk into
    // the mounted drive and delete its files.
    for (const std::string& device : loops_backed_by(folder)) (void)run({"losetup", "-d", device});
    stdfs::remove_all(entry.path(), ec);
  }
}

// The process of the FUSE driver serving `device` on `mount_point`.
pid_t driver_process(const std::string& device, const std::string& mount_point) {
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator("/proc", ec)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    if (pid <= 0) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string arg;
    bool has_device = false, has_mount = false;
    // Arguments in cmdline are separated by zero bytes. Both paths must match a whole argument, so
    // a process that names only the mount point, such as an umount, is not taken for the driver.
    while (std::getline(in, arg, '\0')) {
      has_device = has_device || arg == device;
      has_mount = has_mount || arg == mount_point;
    }
    if (has_device && has_mount) return pid;
  }
  return -1;
}

}  // namespace

const char* drive_type_name(DriveType type) { return recipe(type).name; }

bool is_fuse_drive(DriveType type) { return recipe(type).fuse; }

Result<std::unique_ptr<DriveImage>, std::string> DriveImage::make(DriveType type) {
  const Recipe& r = recipe(type);
  const std::string needs =
      std::string("needs root, loop devices") + (r.fuse ? ", /dev/fuse" : "") + ", " + r.mkfs[0] + " and " + r.mount[0];
  if (::geteuid() != 0) return needs + ": not running as root";
  if (::access("/dev/loop-control", R_OK | W_OK) != 0) return needs + ": no /dev/loop-control";
  if (r.fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) return needs + ": no /dev/fuse";
  for (const std::string& tool : {r.mkfs[0], r.mount[0], std::string("losetup"), std::string("umount")})
    if (find_tool(tool).empty()) return needs + ": " + tool + " is not installed";

  static std::once_flag stale_once;
  std::call_once(stale_once, release_stale_drives);
  static std::atomic<int> counter{0};
  // The leading process id is what release_stale_drives reads back to tell whether the owner still
  // runs; the counter keeps the drives of one process apart, as in `4711-0` and `4711-1`.
  const stdfs::path folder = drives_base() / (std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::error_code ec;
  stdfs::create_directories(folder / "mnt", ec);
  if (ec) return "cannot make " + folder.string() + ": " + ec.message();
  std::unique_ptr<DriveImage> drive(new DriveImage(type, folder.string()));
  // On failure `drive` is destroyed on return, and its destructor takes back whatever steps were
  // done.
  if (std::string failed = drive->attach_and_mount(); !failed.empty()) return "cannot make the drive: " + failed;
  return drive;
}

DriveImage::DriveImage(DriveType type, std::string folder)
    : type_(type), folder_(std::move(folder)), image_(folder_ + "/disk.img"), mount_point_(folder_ + "/mnt") {}

DriveImage::~DriveImage() { release(); }

std::string DriveImage::attach_and_mount() {
  const Recipe& r = recipe(type_);
  {
    std::ofstream image(image_, std::ios::binary);
    if (!image) return "cannot create " + image_;
  }
  // The shift by 20 turns MiB into bytes: 48 becomes 50331648.
  stdfs::resize_file(image_, r.mib << 20);
  std::vector<std::string> mkfs = r.mkfs;
  mkfs.push_back(image_);
  if (std::string failed = run(mkfs); !failed.empty()) return failed;
  std::string device;
  // losetup picks a free device, attaches the image and prints the device's path with a line end,
  // such as `/dev/loop3` and a newline; the end is cut off so that the path can serve as an
  // argument.
  if (std::string failed = run({"losetup", "-f", "--show", image_}, &device); !failed.empty()) return failed;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  device_ = device;
  return mount();
}

std::string DriveImage::mount() {
  std::vector<std::string> words = recipe(type_).mount;
  words.push_back(device_);
  words.push_back(mount_point_);
  std::string failed = run(words);
  if (failed.empty()) mounted_ = true;
  return failed;
}

// mounted_ stays true, since the mount outlives its driver until plug_in or release unmounts it.
std::string DriveImage::pull_out() {
  if (!is_fuse_drive(type_)) return "only a FUSE drive can be pulled out";
  const pid_t pid = driver_process(device_, mount_point_);
  if (pid < 0) return "no driver process for " + mount_point_;
  ::kill(pid, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // kill returns before the process is gone; without this wait plug_in could start a second driver
  // while the first still holds the device.
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return "the driver did not end";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// The mount whose driver was killed still covers the folder, so it goes first. A failed unmount is
// ignored, because there may be nothing mounted, and mount reports its own error.
std::string DriveImage::plug_in() {
  (void)run({"umount", "-l", mount_point_});
  mounted_ = false;
  return mount();
}

void DriveImage::release() {
  // The plain unmount comes first because it refuses while the drive is in use; the lazy one then
  // takes the mount out of the tree even when it is busy.
  if (mounted_ && !run({"umount", mount_point_}).empty()) (void)run({"umount", "-l", mount_point_});
  mounted_ = false;
  if (!device_.empty()) (void)run({"losetup", "-d", device_});
  std::error_code ec;
  stdfs::remove_all(folder_, ec);
}

}  // namespace vellamir::testing
