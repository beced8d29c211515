// A real temporary folder for a test, removed with everything in it when
// the test ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellamir::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // this folder + "/" + relative
  std::string at(std::string_view relative) const;

  // Each helper creates missing parent folders and aborts the test on error.
  void write(std::string_view relative, std::string_view content) const;
  void mkdir(std::string_view relative) const;
  void symlink(std::string_view relative, std::string_view link_target) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;  // without following links
  // Sets the last-write time in whole seconds since 1970.
  void set_mtime(std::string_view relative, int64_t unix_seconds) const;

  // Why this folder cannot hold names that differ only in letter case, or
  // nothing when it can (always on Linux; under Wine through the Linux side;
  // on Windows in a folder made case-sensitive). A test that needs such
  // names skips with this reason.
  std::optional<std::string> why_no_case_twins() const;

 private:
  std::string path_;
};

// Removes a tree without following links, restoring write permission first.
void remove_tree(const std::string& path);

}  // namespace vellamir::testing
