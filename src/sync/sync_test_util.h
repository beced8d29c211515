// Helpers shared by the sync engine's tests (header only; not part of the
// library's contract).
#pragma once

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fsutil/metadata.h"
#include "scan/stored_plan.h"
#include "testing/temp_dir.h"

namespace vellamir::sync::test {

#ifndef _WIN32
// A size-limited tmpfs mounted at `path` while it lives (needs root, which
// the tests have). mounted() says whether the mount worked.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& path, const std::string& size) : path_(path) {
    ::mkdir(path.c_str(), 0755);
    std::string options = "size=" + size;
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~ScopedTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};
#endif

// A plan over two folders with the default scope folders.
inline scan::StoredPlan make_plan(const std::string& source, const std::string& target) {
  scan::StoredPlan plan;
  plan.source_root = source;
  plan.target_root = target;
  plan.scope_folders = {"Assets", "Packages", "ProjectSettings"};
  plan.include_root_files = true;
  plan.fold_case = true;
  return plan;
}

// The permission bits (the attribute word on Windows).
inline uint32_t mode_of(const std::string& path) {
  auto meta = fs::symlink_metadata(path);
  return meta.ok() ? meta->permissions : 0xffffffff;
}

// The last-write time in whole seconds since 1970.
inline int64_t mtime_of(const std::string& path) {
  auto meta = fs::symlink_metadata(path);
  if (!meta.ok()) return -1;
  int64_t seconds;
  uint32_t nanoseconds;
  fs::unix_from_ticks(meta->modified, seconds, nanoseconds);
  return seconds;
}

inline std::string pattern(size_t size, char seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + (i * 131 + i / 4099) % 251);
  return out;
}

}  // namespace vellamir::sync::test
