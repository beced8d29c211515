#include "shell/folder_picker_start.h"

#include "fsutil/metadata.h"

namespace vellamir::shell {

namespace {

bool is_folder(const std::string& path) {
  auto found = fs::metadata(path);  // a link to a folder is a fine start
  return found.ok() && found->is_folder();
}

// The absolute path or its nearest ancestor that is a folder, the root
// excepted (it says nothing about where the user works); empty when none.
std::string nearest_folder(std::string path) {
  if (path.empty() || path[0] != '/') return "";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  while (path.size() > 1) {
    if (is_folder(path)) return path;
    path.resize(path.find_last_of('/'));
  }
  return "";
}

std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

std::string folder_picker_start(const std::string& requested, const std::string& last_chosen, const std::string& home) {
  if (std::string folder = nearest_folder(requested); !folder.empty()) return folder;
  if (std::string folder = nearest_folder(parent_of(last_chosen)); !folder.empty()) return folder;
  return home;
}

}  // namespace vellamir::shell
