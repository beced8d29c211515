/*
 * Handles path text for POSIX, with the slash as the sole separator. absolute() puts the working
 * directory in front where needed and resolves dots on the text alone, while canonical() asks the
 * system and so needs an existing entry. parent() and file_name() strip trailing slashes the same
 * way, so for a path that is not a root, joining their results names the same entry again.
 */
#include "fsutil/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace vellamir::fs {

namespace {

std::string normalise_absolute(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    i = end;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root a ".." has nothing to remove and is dropped: "/../a" becomes "/a", and
      // "/a/./b/../c" becomes "/a/c".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return "/";
  std::string out;
  for (auto part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

}  // namespace

Result<std::string> absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return normalise_absolute(path);
  // Given a null buffer and size 0, getcwd() allocates a buffer of the needed length, which the
  // caller must free().
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return OsError::last();
  std::string joined = std::string(cwd) + "/" + path;
  std::free(cwd);
  return normalise_absolute(joined);
}

Result<std::string> canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return OsError::last();
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool is_root(std::string_view path) { return !path.empty() && path.find_first_not_of('/') == std::string_view::npos; }

std::string parent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || is_root(path)) return "";
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // The parent of "/a" is the root itself, which the empty text before the slash would lose.
  if (slash == 0) return "/";
  std::string_view head = path.substr(0, slash);
  while (head.size() > 1 && head.back() == '/') head.remove_suffix(1);
  return std::string(head);
}

std::string file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || is_root(path)) return "";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (out.back() != '/') out += '/';
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  out += b;
  return out;
}

size_t max_name_length(const std::string& folder) {
  // pathconf() returns -1 on failure and also when there is no fixed limit; both end up as 255.
  long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

}  // namespace vellamir::fs
