/*
 * Makes private folders with mkdtemp and works out where temporary files and the running program
 * are from the environment and /proc.
 */
#include "fsutil/private_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "fsutil/paths.h"

namespace vellamir::fs {

Result<std::string> make_private_folder(const std::string& parent, const std::string& prefix) {
  std::string pattern = join(parent, prefix + "XXXXXX");
  // mkdtemp writes the chosen suffix over the six X's, so it needs a writable copy that ends in a
  // null.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return OsError::last();  // mkdtemp makes it 0700
  return std::string(buffer.data());
}

std::string temporary_folder() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative or empty TMPDIR counts as unset.
  return tmp != nullptr && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
}

Result<std::string> running_executable() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0) return OsError::last();
  // readlink cuts a long path without an error, so a full buffer is taken as a cut path.
  if (static_cast<size_t>(length) >= buffer.size()) return OsError(ENAMETOOLONG);
  std::string path(buffer.data(), static_cast<size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace vellamir::fs
