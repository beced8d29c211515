/*
 * Handles path text for Windows by first measuring the root, because drives, shares and their long
 * forms end at different places. parent(), file_name() and is_root() strip trailing separators
 * down to that length and do not cut into it. absolute() goes through the long form and drops the
 * prefix again unless the caller's path had one, whereas canonical() opens the entry and returns
 * the path the system names for it.
 */
#include "fsutil/paths.h"

#include <windows.h>

#include "fsutil/handles_win32.h"

namespace vellamir::fs {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The length of the path's root with its separator: "C:\" (3),
// "\\?\C:\" (7), "\\server\share\", "\\?\UNC\server\share\"; 0 for a
// relative path.
size_t root_length(std::string_view path) {
  // Skips a server and a share name from `start` and includes the separator after them. In
  // "\\server\share\Game" the names end at 8 and 14, so the root is 15 long; a path that stops
  // earlier is all root.
  auto after_share = [&](size_t start) {
    size_t server_end = start;
    while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
    if (server_end >= path.size()) return path.size();
    size_t share_end = server_end + 1;
    while (share_end < path.size() && !is_separator(path[share_end])) ++share_end;
    return share_end < path.size() ? share_end + 1 : path.size();
  };
  if (path.starts_with("\\\\?\\UNC\\")) return after_share(8);
  std::string_view drive = path;
  size_t prefix = 0;
  if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
    prefix = 4;
    drive = path.substr(4);
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return after_share(2);
  }
  if (drive.size() >= 2 && drive[1] == ':') {
    // "C:\x" has a root of 3 and "C:x" one of 2, as no separator follows the colon; a long prefix
    // adds 4.
    return prefix + (drive.size() >= 3 && is_separator(drive[2]) ? 3 : 2);
  }
  if (!path.empty() && is_separator(path[0])) return 1;
  return prefix;
}

// Stops at the root, so "C:\" keeps its separator instead of shrinking to "C:".
std::string_view without_trailing_separators(std::string_view path) {
  size_t root = root_length(path);
  while (path.size() > root && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

// "\\?\C:\x" -> "C:\x", "\\?\UNC\s\x" -> "\\s\x".
std::string without_long_prefix(const std::string& path) {
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + path.substr(8);
  if (path.starts_with("\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace

Result<std::string> absolute(const std::string& path) {
  if (path.starts_with("\\\\?\\")) return win32::narrow(win32::long_path(path));
  return without_long_prefix(win32::narrow(win32::long_path(path)));
}

Result<std::string> canonical(const std::string& path) {
  // Asks for no access rights, since only the path is wanted and not the content.
  auto h = win32::open_path(path, 0, /*no_follow=*/false);
  if (!h.ok()) return h.error();
  return win32::final_path(h->get());
}

bool is_root(std::string_view path) {
  path = without_trailing_separators(path);
  size_t root = root_length(path);
  return root > 0 && path.size() <= root;
}

std::string parent(std::string_view path) {
  path = without_trailing_separators(path);
  size_t root = root_length(path);
  if (path.empty() || path.size() <= root) return "";
  size_t cut = path.size();
  while (cut > root && !is_separator(path[cut - 1])) --cut;
  if (cut == 0) return "";
  // The scan reached the root: the parent of "C:\Game" is "C:\", separator included.
  if (cut <= root) return std::string(path.substr(0, root));
  std::string_view head = path.substr(0, cut - 1);
  return std::string(without_trailing_separators(head));
}

std::string file_name(std::string_view path) {
  path = without_trailing_separators(path);
  size_t root = root_length(path);
  if (path.size() <= root) return "";
  size_t cut = path.size();
  while (cut > root && !is_separator(path[cut - 1])) --cut;
  return std::string(path.substr(cut));
}

std::string join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (!is_separator(out.back())) out += kSeparator;
  while (!b.empty() && is_separator(b.front())) b.remove_prefix(1);
  out += b;
  return out;
}

size_t max_name_length(const std::string& folder) {
  wchar_t volume[MAX_PATH + 1];
  // GetVolumeInformationW() takes the root of a volume and not a folder inside it, so that root is
  // looked up first. A failure of either call gives 255.
  if (!GetVolumePathNameW(win32::long_path(folder).c_str(), volume, MAX_PATH + 1)) return 255;
  DWORD component = 0;
  if (!GetVolumeInformationW(volume, nullptr, 0, nullptr, &component, nullptr, nullptr, 0)) return 255;
  return component > 0 ? component : 255;
}

}  // namespace vellamir::fs
