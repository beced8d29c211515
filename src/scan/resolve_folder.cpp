/*
 * Turns folder paths into canonical ones, falling back to weaker forms instead of reporting an
 * error, so a caller cannot tell from the result which form it got.
 */
#include "scan/resolve_folder.h"

#include <vector>

#include "fsutil/paths.h"

namespace vellamir::scan {

std::string resolve_folder(const std::string& path) {
  if (path.empty()) return path;
  auto absolute = fs::absolute(path);
  const std::string start = absolute.ok() ? absolute.value() : path;
  std::vector<std::string> missing;  // last component first
  std::string current = start;
  for (;;) {
    auto canonical = fs::canonical(current);
    if (canonical.ok()) {
      std::string out = canonical.value();
      // Reversed because the deepest name was pushed first: with only /data existing,
      // /data/new/sub leaves "sub", "new" and is rebuilt as /data/new/sub.
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) out = fs::join(out, *it);
      return out;
    }
    std::string name = fs::file_name(current);
    std::string parent = fs::parent(current);
    // No component is left to strip; current has been shortened by now, so start is returned.
    if (name.empty() || parent.empty()) return start;
    missing.push_back(std::move(name));
    current = std::move(parent);
  }
}

std::string resolve_existing_folder(const std::string& path) {
  if (auto canonical = fs::canonical(path); canonical.ok()) return canonical.value();
  if (auto absolute = fs::absolute(path); absolute.ok()) return absolute.value();
  return path;
}

}  // namespace vellamir::scan
