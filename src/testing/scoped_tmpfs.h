// A small file system of its own for a test: a full disk, another mount.
#pragma once

#include <string>

namespace vellamir::testing {

// A size-limited tmpfs mounted at `path` (made when missing) while it
// lives. Mounting needs root; mounted() says whether it worked and error()
// why not.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& path, const std::string& size);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace vellamir::testing
